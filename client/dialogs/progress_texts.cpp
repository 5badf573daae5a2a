#include "client/dialogs/progress_texts.h"

#include "ui/text/message_contents.h"

namespace client {

QString UiText(const MessageContents& texts, std::u16string_view key) {
    const std::u16string_view text = texts.LookupUiText(key);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString UiFace(const MessageContents& texts) {
    return QString::fromStdU16String(texts.GetUiFontName());
}

}  // namespace client
