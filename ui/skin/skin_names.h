#pragma once
// Where each skin image lives among the compiled-in resources. Shared by the generator that draws the
// images and by the loader that reads them back.

#include <QString>

#include <array>

enum class SkinSet {
    Client,      // TavClientApp, with the controls, lists and dialogs it shows
    Notifier,    // TAVNotifier
    HelpViewer,  // TAVHelp
};

// The resource prefix every skin image sits under.
inline constexpr char kSkinResourcePrefix[] = "/skin";

// Every icon is drawn at each of these sizes (pixels, square).
inline constexpr std::array<int, 6> kSkinIconSizes = {16, 22, 32, 48, 64, 128};

// The name of bitmap `id` under the prefix: "<id>.png" for the client, "notifier/<id>.png", "help/<id>.png".
QString SkinBitmapName(int id, SkinSet set);

// The name of icon `id` at `size` under the prefix: "icon/<id>/<size>.png", "notifier/icon/<id>/<size>.png",
// ...
QString SkinIconName(int id, int size, SkinSet set);
