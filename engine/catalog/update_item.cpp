/*
 * Replaces an item's command list with blank slots, discarding earlier commands, so filling them
 * in must follow this call.
 */
#include "engine/catalog/update_item.h"

#include "engine/common/debug_log.h"

bool UpdateItem::SetCommandCount(std::size_t count) {
    if (count > kMaxCommands) {
        DebugLog("[UpdateItem] ID(%s) has %zu commands; at most %zu are allowed. Item refused.", id.c_str(),
                 count, kMaxCommands);
        return false;
    }
    commands.assign(count, UpdateCommand{});
    return true;
}
