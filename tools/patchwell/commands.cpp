#include "commands.h"

#include <array>

namespace {

constexpr std::array kCommands = {
    Command{"machine", "print the model, serial number, OS, language, BIOS and optical drives",
            &RunMachineCommand},
};

}  // namespace

std::span<const Command> Commands() {
    return kCommands;
}
