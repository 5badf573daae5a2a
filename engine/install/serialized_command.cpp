/*
 * Turns an item's commands into the registry data of its queue value. BuildQueueValueData has
 * BuildSerializedCommand make the text of each command that has a keyword, then joins the encoded
 * strings; a single refusal yields no data at all, never a shortened list.
 */
#include "engine/install/serialized_command.h"

#include <algorithm>

#include "engine/common/text_conversion.h"
#include "engine/settings/registry.h"
#include "platform/registry_store.h"

std::optional<std::string> BuildSerializedCommand(const UpdateCommand& command) {
    if (command.command.find(kCommandSeparator) != std::string::npos) {
        return std::nullopt;
    }
    std::string text = command.command;
    // Each argument brings its own separator: RESET with an empty argument and 5 becomes
    // RESET|(null)|5, and without arguments it stays RESET.
    for (const std::string& arg : command.args) {
        if (arg.find(kCommandSeparator) != std::string::npos) {
            return std::nullopt;
        }
        text += kCommandSeparator;
        text += arg.empty() ? std::string(kNullArgument) : arg;
    }
    if (text.size() > kMaxCommandLength) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::vector<uint8_t>> BuildQueueValueData(const std::vector<UpdateCommand>& commands,
                                                        std::size_t count,
                                                        std::vector<std::string>& strings) {
    strings.clear();
    std::vector<uint8_t> data;
    // A count beyond the list is cut to its size.
    const std::size_t used = std::min(count, commands.size());
    for (std::size_t i = 0; i < used; ++i) {
        if (commands[i].command.empty()) {
            continue;
        }
        const std::optional<std::string> text = BuildSerializedCommand(commands[i]);
        if (!text) {
            return std::nullopt;
        }
        const std::vector<uint8_t> units = platform::EncodeRegistryString(AnsiToWide(*text));
        data.insert(data.end(), units.begin(), units.end());
        // Each UTF-16 unit takes two bytes, NUL included: RESET needs 12, and an ASCII command of
        // 511 characters fills 1,024.
        if (data.size() > kMultiSzLimitBytes) {
            return std::nullopt;
        }
        strings.push_back(*text);
    }
    // Empty data, not none, when no command had a keyword.
    return data;
}

std::u16string UpperCaseKeyword(std::u16string_view keyword) {
    std::u16string upper(keyword);
    for (char16_t& unit : upper) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return upper;
}
