/*
 * Builds an imitation kernel device tree of directories, attribute files and symlinks in a
 * temporary directory, then points FindComPorts and RztUsbCom at its root and checks which serial
 * ports they report and in what order. FakeSysfs lays down the whole tree in its constructor, and
 * every test reads that tree without changing it. The tree lasts only as long as the FakeSysfs
 * object, because QTemporaryDir deletes its directory when it is destroyed.
 */
#include "zsd/find_com_ports.h"
#include "zsd/usb_com.h"

#include "scripted_connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zsd;

namespace {

// A small kernel device tree: two scanner ports (matched by USB interface text and by product
// text), an ordinary USB serial adapter, one real and one absent legacy UART, a virtual terminal.
class FakeSysfs {
public:
    // Each tty gets a class/tty/<name>/device link to its device directory, and each device
    // directory gets a driver link. ttyS0 is the legacy UART that the test expects to be left out,
    // and tty0 gets a directory with no device link at all.
    FakeSysfs()
    {
        // The two scanner ports differ in where their text sits: the first is named by the
        // interface file under its USB interface, the second (below) only by its product file.
        usbDevice("usb1/1-1", "Scanner");
        file("devices/usb1/1-1/1-1:1.0/interface", "RZT Series USB Device Driver");
        driver("devices/usb1/1-1/1-1:1.0", "cdc_acm");
        tty("ttyACM0", "devices/usb1/1-1/1-1:1.0");

        usbDevice("usb1/1-3", "RZT-Q2 USB Device Driver");
        driver("devices/usb1/1-3/1-3:1.0", "cdc_acm");
        tty("ttyACM1", "devices/usb1/1-3/1-3:1.0");

        // Here the device link and driver link sit on the ttyUSB0 node one level below the USB
        // interface, not on the interface itself.
        usbDevice("usb1/1-2", "FT232R USB UART");
        driver("devices/usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio");
        tty("ttyUSB0", "devices/usb1/1-2/1-2:1.0/ttyUSB0");

        driver("devices/platform/serial8250", "serial8250");
        tty("ttyS0", "devices/platform/serial8250");
        file("class/tty/ttyS0/type", "0");
        driver("devices/pnp0/00:01", "serial");
        tty("ttyS1", "devices/pnp0/00:01");
        file("class/tty/ttyS1/type", "4");

        QDir(root()).mkpath("class/tty/tty0");
    }

    QString root() const { return m_dir.path(); }

private:
    // Parent directories are made first, and a newline is appended as in a kernel attribute file.
    // ASSERT_TRUE inside a void helper returns only from this helper, so on failure the test goes
    // on with the file missing.
    void file(const QString& path, const QByteArray& text)
    {
        QDir(root()).mkpath(QFileInfo(path).path());
        QFile f(root() + "/" + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text + "\n");
    }
    void usbDevice(const QString& path, const QByteArray& product)
    {
        file("devices/" + path + "/idVendor", "1234");
        file("devices/" + path + "/product", product);
    }
    // The driver link points at bus/drivers/<name>, so the link target's last path part is the
    // driver name, for example cdc_acm.
    void driver(const QString& devicePath, const QString& name)
    {
        QDir(root()).mkpath(devicePath);
        QDir(root()).mkpath("bus/drivers/" + name);
        QFile::link(root() + "/bus/drivers/" + name, root() + "/" + devicePath + "/driver");
    }
    void tty(const QString& name, const QString& devicePath)
    {
        QDir(root()).mkpath("class/tty/" + name);
        QFile::link(root() + "/" + devicePath, root() + "/class/tty/" + name + "/device");
    }

    // Owns the tree; removing it happens in this member's destructor.
    QTemporaryDir m_dir;
};

// The base names come back in ascending order, not in insertion order: "/dev/tty.usbmodem" sorts
// before "/dev/ttyACM" because '.' comes before 'A'.
TEST(FindComPorts, ScannerPortsFirstThenOthers)
{
    FakeSysfs sys;
    FindComPorts finder(sys.root());
    finder.addBaseName("/dev/ttyACM");
    finder.addBaseName("/dev/tty.usbmodem");
    finder.addDriverName("RZT Series USB Device Driver");
    finder.addDriverName("RZT-Q2 USB Device Driver");
    EXPECT_EQ(finder.baseNames(), (QStringList{"/dev/tty.usbmodem", "/dev/ttyACM"}));

    // find appends to the lists it is given, so "kept" stays first, and it returns only the number
    // it added: 5 here, with 6 entries in the list.
    QStringList ports{"kept"};
    QStringList descriptions{"kept"};
    // With true, the scanner ports come first and the other real ports follow. ttyS1 is described
    // by its driver name "serial" and ttyUSB0 by its product text. ttyS0 and tty0 are left out.
    EXPECT_EQ(finder.find(ports, descriptions, true), 5);
    EXPECT_EQ(ports, (QStringList{"kept", "/dev/ttyACM1", "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyUSB0"}));
    EXPECT_EQ(descriptions, (QStringList{"kept", "RZT-Q2 USB Device Driver", "RZT Series USB Device Driver",
                                         "serial", "FT232R USB UART"}));

    ports.clear();
    descriptions.clear();
    // With false, only the two scanner ports are reported.
    EXPECT_EQ(finder.find(ports, descriptions, false), 2);
    EXPECT_EQ(ports, (QStringList{"/dev/ttyACM1", "/dev/ttyACM0"}));

    // A finder with no driver names registered recognises no scanner port, so it finds nothing
    // even though the tree has two.
    FindComPorts noDrivers(sys.root());
    ports.clear();
    EXPECT_EQ(noDrivers.find(ports, descriptions, false), 0);

    // A root that does not exist yields 0 without failing, even when other ports are asked for.
    FindComPorts missing(sys.root() + "/nowhere");
    EXPECT_EQ(missing.find(ports, descriptions, true), 0);
}

// isUsbCom accepts a name with or without the /dev/ prefix. It refuses ttyACM7, which has no entry
// in the tree, and the empty name. The finder lists stay empty, since nothing is added to them
// here.
TEST(RztUsbCom, RecognisesScannerPortsByName)
{
    FakeSysfs sys;
    RztUsbCom usb(sys.root());
    struct Case {
        const char* port;
        bool scanner;
    } cases[] = {{"/dev/ttyACM0", true}, {"ttyACM1", true},       {"/dev/ttyUSB0", false},
                 {"/dev/ttyS1", false},  {"/dev/ttyACM7", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(usb.isUsbCom(c.port), c.scanner) << c.port;
    EXPECT_TRUE(usb.baseNames().isEmpty());
    EXPECT_TRUE(usb.driverNames().isEmpty());
}

} // namespace
