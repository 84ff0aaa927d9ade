// termios2 lives in the kernel headers, which clash with <termios.h>: this file keeps to them.
#include "zsd/serial_line_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <limits>

namespace zsd {

namespace {

// The standard settings, so that a driver without arbitrary rates still gets a rate it knows.
struct StandardRate {
    long rate;
    unsigned setting;
};

constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

int control(int fd, unsigned long request, termios2* settings)
{
    int r = 0;
    do {
        r = ::ioctl(fd, request, settings);
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

bool programLineRate(int fd, long rate)
{
    if (rate <= 0 || static_cast<unsigned long>(rate) > std::numeric_limits<speed_t>::max())
        return false;
    termios2 settings{};
    if (control(fd, TCGETS2, &settings) != 0)
        return false;
    unsigned setting = BOTHER;
    for (const StandardRate& standard : kStandardRates)
        if (standard.rate == rate)
            setting = standard.setting;
    // The input rate follows the output rate (input field 0).
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= setting;
    settings.c_ospeed = static_cast<speed_t>(rate);
    settings.c_ispeed = static_cast<speed_t>(rate);
    return control(fd, TCSETS2, &settings) == 0;
}

long lineRate(int fd)
{
    termios2 settings{};
    if (control(fd, TCGETS2, &settings) != 0)
        return -1;
    return static_cast<long>(settings.c_ospeed);
}

} // namespace zsd
