#pragma once

// While TZ is unset, the C library looks at /etc/localtime again at every conversion of a
// local time (a stat of the file each time, a new read when it changed). Lists that turn
// thousands of local date-times into instants spend most of their time there. Naming the
// file once makes the library read it once per process.
//
// Called first thing in main, before any thread runs (the environment is not safe to
// change beside other threads). A change of the system's zone while the program runs is
// then taken at its next start, as the calendar's table of local offsets already does.

#include <cstdlib>

#include <sys/stat.h>

namespace quorin::host {

inline void readSystemTimeZoneOnce()
{
    if (std::getenv("TZ") != nullptr)
        return; // the user's own setting stays
    struct stat file {};
    if (::stat("/etc/localtime", &file) != 0)
        return; // no zone file: the library's own default (UTC) stays as it is
    ::setenv("TZ", ":/etc/localtime", 0);
}

} // namespace quorin::host
