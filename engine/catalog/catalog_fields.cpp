/*
 * Maps positions to the text members of catalog items and commands, so that loops can fill or read
 * them by index.
 */
#include "engine/catalog/catalog_fields.h"

std::string& ItemText(UpdateItem& item, size_t index) {
    switch (index) {
        case 0:
            return item.id;
        case 1:
            return item.name;
        case 2:
            return item.version;
        case 3:
            return item.desc;
        case 4:
            return item.kind;
        case 5:
            return item.allos;
        case 6:
            return item.msgkind;
        case 7:
            return item.autoinstall;
        case 8:
            return item.independentinstall;
        case 9:
            return item.downloadurl;
        case 10:
            return item.filesize;
        case 11:
            return item.chkkind;
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            // Positions 12 to 16 become chkargs 0 to 4.
            return item.chkargs[index - 12];
        case 17:
            return item.status;
        case 18:
            return item.bulletinedate;
        // Stands for 19, but larger values land here too; callers stay below kItemTextCount.
        default:
            return item.os;
    }
}

const std::string& ItemText(const UpdateItem& item, size_t index) {
    // The cast is sound because the other overload only picks a member and changes nothing.
    return ItemText(const_cast<UpdateItem&>(item), index);
}

// Index 3 gives args[2].
std::string& CommandText(UpdateCommand& command, size_t index) {
    return index == 0 ? command.command : command.args[index - 1];
}
