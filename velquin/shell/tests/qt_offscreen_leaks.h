#pragma once

// Qt 5.15's offscreen platform plugin never frees its screen objects when the application
// object goes; leak checking would fail every program that creates one. Include once, in the
// file that defines main().
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
