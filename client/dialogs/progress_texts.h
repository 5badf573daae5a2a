#pragma once
// The texts and the face the progress dialogs take from the UI text table.

#include <QString>

#include <string_view>

class MessageContents;

namespace client {

// What a static text shows before the dialog gives it its own.
inline constexpr char kTemplateText[] = "Static";

QString UiText(const MessageContents& texts, std::u16string_view key);
QString UiFace(const MessageContents& texts);

}  // namespace client
