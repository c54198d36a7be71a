#pragma once

namespace comsim
{
// Whether a thread of this process waits, in poll(), for input on the other end of the
// socket `fd` for between four fifths of `ms` and `ms`: the program drains what a link
// still brings after giving up an answer, with `ms` as its drain's wait. The program runs
// in the same process as the simulated printer (the tests'); its waits are read from
// /proc, so that a reply can arrive exactly then, whatever the pace of either side.
bool peer_draining(int fd, int ms);

} // namespace comsim
