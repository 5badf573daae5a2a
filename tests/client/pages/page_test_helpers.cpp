#include "tests/client/pages/page_test_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/settings/registry.h"

namespace page_test {

const MessageContents& BracketTexts() {
    static const MessageContents* table = [] {
        auto* texts = new MessageContents();
        for (const char* key :
             {"STR_UPDATE_MSG01", "STR_UPDATE_MSG02", "STR_UPDATE_MSG03", "STR_UPDATE_MSG04",
              "STR_UPDATE_MSG08", "STR_UPDATE_MSG09", "STR_UPDATE_MSG10", "STR_UPDATE_MSG17",
              "STR_UPDATE_MSG19", "STR_UPDATE_MSG20", "STR_UPDATE_MSG21", "STR_UPDATE_MSG22",
              "STR_UPDATE_MSG23", "STR_UPDATE_MSG24", "STR_UPDATE_MSG25", "STR_UPDATE_MSG26",
              "STR_UPDATE_MSG27", "STR_UPDATE_MSG28", "STR_UPDATE_MSG29", "STR_UPDATE_MSG49",
              "STR_UPDATE_MSG56", "STR_UPDATE_MSG57", "STR_UPDATE_MSG58", "STR_UPDATE_MSG59",
              "STR_BTN_MSG09"}) {
            const std::u16string name(key, key + std::strlen(key));
            texts->AddEntry(name, u"[" + name + u"]");
        }
        texts->SetUiFontName(u"Segoe UI");
        return texts;
    }();
    return *table;
}

std::u16string Bracket(std::u16string_view key) {
    return std::u16string(BracketTexts().LookupUiText(key));
}

void SeedProductKey(const std::vector<std::pair<const char*, uint32_t>>& values) {
    long status = 0;
    auto store = OpenMachineStore(status);
    ASSERT_TRUE(store) << status;
    platform::RegistryStore::KeyId key = 0;
    ASSERT_EQ(store->CreateKey(platform::RegistryStore::kLocalMachine, kProductKeyPath, key), 0);
    for (const auto& [name, value] : values) {
        const std::array<uint8_t, 4> data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                             static_cast<uint8_t>(value >> 16),
                                             static_cast<uint8_t>(value >> 24)};
        ASSERT_EQ(store->SetValue(key, name, platform::REG_DWORD, data), 0);
    }
}

Records::Records(const std::vector<Fields>& items) {
    QXElement* root = document_.createElement("ITEMLIST");
    document_.appendChild(root);
    for (const Fields& fields : items) {
        QXElement* item = document_.createElement("ITEM");
        root->appendChild(item);
        for (const auto& [name, text] : fields) {
            // "GROUPCMD/ITEMCMD" nests the second name in the first.
            QXElement* parent = item;
            std::string path(name);
            for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/')) {
                QXElement* group = document_.createElement(path.substr(0, slash).c_str());
                parent->appendChild(group);
                parent = group;
                path.erase(0, slash + 1);
            }
            QXElement* field = document_.createElement(path.c_str());
            if (text != nullptr) {
                field->setContent(text);
            }
            parent->appendChild(field);
        }
        items_.push_back(item);
    }
}

Records::Fields Item(const char* id, const char* name, const char* kind, const char* independent,
                     const char* date) {
    return {{"ID", id},
            {"NAME", name},
            {"VERSION", "1.0"},
            {"BULLETINEDATE", date},
            {"KIND", kind},
            {"FILESIZE", "1048576"},
            {"INDEPENDENTINSTALL", independent},
            {"DESC", "desc"}};
}

}  // namespace page_test
