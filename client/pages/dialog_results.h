#pragma once
// The result codes a modal dialog ends with, as the pages read them.

namespace client {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

}  // namespace client
