#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// One install command of an item: the keyword (ITEMCMD) and its five arguments (ITEMCMDARG1..5).
struct UpdateCommand {
    std::string command;
    std::array<std::string, 5> args;
};

// One catalog item that applies to this machine. Texts are UTF-8 as the service sent them, kept whole.
struct UpdateItem {
    // An item holds at most this many commands.
    static constexpr std::size_t kMaxCommands = 30;
    // The longest ID an item takes, in bytes: a longer one makes a queue value name that cannot be read
    // back.
    static constexpr std::size_t kMaxIdBytes = 127;

    std::string id;
    std::string name;
    std::string version;
    std::string desc;
    std::string kind;
    std::string allos;
    std::string msgkind;
    std::string autoinstall;
    std::string independentinstall;
    std::string downloadurl;
    std::string filesize;
    std::string chkkind;
    std::array<std::string, 5> chkargs;  // CHKARG1..CHKARG5
    std::string status;
    std::string bulletinedate;
    std::string os;

    std::string downloaded_file;  // path of the downloaded package
    std::string archive_folder;   // folder the package was unpacked into

    int tried = 0;       // the download worker has taken the item
    int downloaded = 0;  // the package was downloaded and unpacked
    int visited = 0;     // the install queue has taken the item
    int selected = 0;    // the user chose the item (client)
    int queued = 0;      // the item's commands were put into the install queue (client)

    // One slot per command the catalog listed; a slot whose entry was absent stays empty.
    std::vector<UpdateCommand> commands;

    int CommandCount() const { return static_cast<int>(commands.size()); }

    // Makes `count` empty command slots. Refuses (false, with a log line, commands unchanged) more than
    // kMaxCommands: the builder then drops the item.
    bool SetCommandCount(std::size_t count);
};
