// Ports by identity, through the console's own entry point: adapters of the
// test's own in a /dev and a /sys under a test folder (the program's seams
// TRMX_DEV_ROOT and TRMX_SYSFS_ROOT), each adapter's tty a link to a real
// pty, the unit on it the simulated one or a peer that shows what came.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/runners/run_cli.h"
#include "cli_process.h"
#include "cli_program.h"
#include "support/byte_pattern.h"
#include "support/manual_clock.h"
#include "support/pty_peer.h"

namespace {

namespace fs = std::filesystem;

struct Adapter {
    std::string tty;       // "ttyUSB0"
    std::string vendor;    // idVendor as sysfs writes it, "" for a tty with no USB device
    std::string product;
    std::string serial;    // "" for none
    std::string maker;
    std::string name;
};

// The FTDI adapter on the unit, two adapters that cannot be told apart, an
// Arduino whose strings carry terminal controls, an on-board UART and a
// ttyS line without one.
const Adapter kFtdi{"ttyUSB0", "0403", "6001", "A1B2C3", "FTDI", "FT232R USB UART"};
const Adapter kCh340First{"ttyUSB1", "1a86", "7523", "", "", "USB Serial"};
const Adapter kCh340Second{"ttyUSB2", "1a86", "7523", "", "", "USB Serial"};
const Adapter kArduino{"ttyACM0", "2341", "0043", "8573\t1", "Arduino\x1b[2J (www.arduino.cc)", "Uno"};
const Adapter kLate{"ttyUSB5", "10c4", "ea60", "LATE1", "Silicon Labs", "CP2102"};

class UsbAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root + "/dev/serial/by-id");
        fs::create_directories(m_root + "/sys/class/tty");
        fs::create_directories(m_root + "/config/tr-mx8qn-l_tool");
        std::ofstream(m_root + "/config/tr-mx8qn-l_tool/ports") << "COM3=usb:A1B2C3\n"
                                                                << "COM5=usb:1a86:7523\n"
                                                                << "COM6=usb:0403:6001:GONE\n";
        Set("TRMX_DEV_ROOT", m_root + "/dev");
        Set("TRMX_SYSFS_ROOT", m_root + "/sys");
        Set("XDG_CONFIG_HOME", m_root + "/config");
        Set("XDG_CONFIG_DIRS", m_root + "/none");
        // A UART on the board, and a ttyS line with no chip behind it.
        Plug({"ttyS0", "", "", "", "", ""}, "/dev/null", "4");
        Plug({"ttyS1", "", "", "", "", ""}, "/dev/null", "0");
    }
    void TearDown() override {
        for (const std::string& name : m_set) ::unsetenv(name.c_str());
        fs::remove_all(m_root);
    }

    void Set(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        m_set.push_back(name);
    }

    // The adapter's tty as a link to `target`, and what sysfs shows of it:
    // class/tty/<tty>/device leads into the device tree, whose USB device
    // folder holds idVendor and the rest, as the kernel lays them out.
    std::string Plug(const Adapter& adapter, const std::string& target, const std::string& uartType = "") {
        const std::string device = Dev(adapter.tty);
        std::string below = m_root + "/sys/devices/platform/serial8250/tty/" + adapter.tty;
        if (!adapter.vendor.empty()) {
            const std::string usb = m_root + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(++m_usbPorts);
            below = usb + "/1-" + std::to_string(m_usbPorts) + ":1.0/" + adapter.tty;
            fs::create_directories(below);
            Write(usb + "/idVendor", adapter.vendor);
            Write(usb + "/idProduct", adapter.product);
            if (!adapter.serial.empty()) Write(usb + "/serial", adapter.serial);
            if (!adapter.maker.empty()) Write(usb + "/manufacturer", adapter.maker);
            Write(usb + "/product", adapter.name);
            fs::create_symlink("../../" + adapter.tty, m_root + "/dev/serial/by-id/usb-" + adapter.tty + "-if00");
        }
        fs::create_directories(below);
        fs::create_directories(m_root + "/sys/class/tty/" + adapter.tty);
        fs::create_symlink(below, m_root + "/sys/class/tty/" + adapter.tty + "/device");
        if (!uartType.empty()) Write(m_root + "/sys/class/tty/" + adapter.tty + "/type", uartType);
        fs::create_symlink(target, device);
        return device;
    }

    std::string Dev(const std::string& tty) const { return m_root + "/dev/" + tty; }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text << '\n'; }

    int Cli(const std::vector<std::string>& args) {
        std::ostringstream outText, errText;
        const int status = RunCli(args, outText, errText);
        out = outText.str();
        err = errText.str();
        return status;
    }

    static std::string UniqueFolder() {
        std::string pattern = ::testing::TempDir() + "/trmx-usb-XXXXXX";
        return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }

    std::string m_root = UniqueFolder();
    std::vector<std::string> m_set;
    int m_usbPorts = 0;
    std::string out;
    std::string err;
};

TEST_F(UsbAdapters, PortsShowsWhoEachAdapterIs) {
    PtyPeer ftdi, first, second, arduino;
    Plug(kFtdi, ftdi.SlavePath());
    Plug(kCh340First, first.SlavePath());
    Plug(kCh340Second, second.SlavePath());
    Plug(kArduino, arduino.SlavePath());
    ASSERT_EQ(Cli({"--ports"}), 0) << err;
    const std::string byId = m_root + "/dev/serial/by-id/usb-";
    EXPECT_EQ(out, "COM\tdevice\tstable names\tmapped by\tvid:pid\tserial\tdescription\n"
                   "-\t" + Dev("ttyS0") + "\t\t\t\t\t\n" +
                   "COM3\t" + Dev("ttyUSB0") + "\t" + byId + "ttyUSB0-if00\tports file\t0403:6001\tA1B2C3\tFTDI FT232R USB UART\n" +
                   "-\t" + Dev("ttyUSB1") + "\t" + byId + "ttyUSB1-if00\t\t1a86:7523\t\tUSB Serial\n" +
                   "-\t" + Dev("ttyUSB2") + "\t" + byId + "ttyUSB2-if00\t\t1a86:7523\t\tUSB Serial\n" +
                   "-\t" + Dev("ttyACM0") + "\t" + byId + "ttyACM0-if00\t\t2341:0043\t8573\\t1\t"
                   "Arduino\\x1B[2J (www.arduino.cc) Uno\n"
                   "COM5\tusb:1a86:7523\t\tports file, more than one device matches\t\t\t\n"
                   "COM6\tusb:0403:6001:GONE\t\tports file, not present\t\t\t\n");
    EXPECT_EQ(err, "");
}

// The unit behind the FTDI adapter, by each form of its name.
TEST_F(UsbAdapters, AUsbNameFindsItsAdapterWhateverDeviceItGot) {
    QuietLineClock clock{0};
    const std::string dir = TempFlashPath() + ".d";
    fs::create_directories(dir);
    {
        SimProcess sim({"--flash", dir + "/flash.bin"});
        ASSERT_FALSE(sim.Path().empty()) << sim.ErrorOutput();
        Plug(kFtdi, sim.Path());
        PtyPeer first;
        Plug(kCh340First, first.SlavePath());
        Set("TRMX_COM4", "usb:0403:6001");
        for (const char* port : {"usb:A1B2C3", "usb:a1b2c3", "usb:0403:6001", "usb:403:6001:A1B2C3", "USB:0403:6001:a1b2c3",
                                 "COM3", "COM4"}) {
            SCOPED_TRACE(port);
            EXPECT_EQ(Cli({"--port", port, "--command", "IA1"}), 0) << err;
            EXPECT_EQ(out, "@1 0 TR-MX8QN-L\n");
            EXPECT_EQ(err, "");
        }
        // A whole job, read back and compared.
        const std::vector<uint8_t> image = Pattern(300000, 3);
        const std::string path = dir + "/image.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        EXPECT_EQ(Cli({"--port", "usb:A1B2C3", "--quiet", "flash-write", path, "--verify"}), 0) << err;
        EXPECT_NE(out.find("verified\n"), std::string::npos) << out;
        EXPECT_EQ(ReadFile(dir + "/flash.bin", 0, image.size()), image);
        // The same device twice, under its name and its path.
        EXPECT_EQ(Cli({"--port", "usb:A1B2C3", "--port", Dev("ttyUSB0"), "flash-write", path}), 2);
        EXPECT_EQ(err, "tr-mx8qn-l_cli: " + Dev("ttyUSB0") + " is given twice\n");
    }
    fs::remove_all(dir);
}

// Refused before any port is opened: one line that names the candidates,
// not a byte on any line.
TEST_F(UsbAdapters, ANameForNoAdapterOrForSeveralIsRefused) {
    PtyPeer ftdi, first, second;
    Plug(kFtdi, ftdi.SlavePath());
    Plug(kCh340First, first.SlavePath());
    Plug(kCh340Second, second.SlavePath());
    const std::string all = Dev("ttyUSB0") + " (0403:6001, serial A1B2C3), " + Dev("ttyUSB1") + " (1a86:7523, no serial), " +
                            Dev("ttyUSB2") + " (1a86:7523, no serial)";
    const std::string both = "matches 2 devices: " + Dev("ttyUSB1") + " (1a86:7523, no serial), " + Dev("ttyUSB2") +
                             " (1a86:7523, no serial); tell them apart by serial number or name a device path";
    const std::string image = m_root + "/image.bin";
    std::ofstream(image) << "image";
    struct Row {
        std::vector<std::string> args;
        std::string line;
    };
    const Row rows[] = {
        {{"--port", "usb:FFFF00", "--command", "IA1"}, "usb:FFFF00 matches none of the USB serial devices present: " + all},
        {{"--port", "usb:1a86:7523", "--command", "IA1"}, "usb:1a86:7523 " + both},
        {{"--port", "COM5", "--command", "IA1"}, "COM5 is usb:1a86:7523 (ports file), which " + both},
        {{"--port", "COM6", "--command", "IA1"},
         "COM6 is usb:0403:6001:GONE (ports file), which matches none of the USB serial devices present: " + all},
        {{"--port", "usb:0403:60011", "--command", "IA1"},
         "usb:0403:60011 is not usb:SERIAL, usb:VVVV:PPPP or usb:VVVV:PPPP:SERIAL (VVVV, PPPP: vendor and product, "
         "hexadecimal)"},
        // Several units: one that cannot be told keeps every line quiet.
        {{"--port", "usb:A1B2C3", "--port", "usb:1a86:7523", "flash-write", image}, "usb:1a86:7523 " + both},
        // Bytes from outside stay one line and do nothing to the terminal.
        {{"--port", "usb:\x1b[2J\n", "--command", "IA1"},
         "usb:\\x1B[2J\\n matches none of the USB serial devices present: " + all},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Cli(row.args), 2);
        EXPECT_EQ(err, "tr-mx8qn-l_cli: " + row.line + "\n");
        EXPECT_EQ(out, "");
    }
    for (PtyPeer* peer : {&ftdi, &first, &second}) EXPECT_TRUE(peer->Drain(std::chrono::milliseconds(50)).empty());
}

// --wait looks every 250 ms of the program's clock: the adapter plugged in
// at 3 s is found at the next look, whatever names it.
TEST_F(UsbAdapters, WaitFindsAPortThatComesLater) {
    const std::string dir = TempFlashPath() + ".d";
    fs::create_directories(dir);
    SimProcess sim({"--flash", dir + "/flash.bin"});
    ASSERT_FALSE(sim.Path().empty()) << sim.ErrorOutput();
    Set("TRMX_COM7", Dev(kLate.tty));
    for (const std::string& port : {std::string("usb:LATE1"), std::string("usb:10c4:ea60"), Dev(kLate.tty), std::string("COM7")}) {
        SCOPED_TRACE(port);
        QuietLineClock clock{1000};
        std::vector<uint32_t> looks;  // the clock at each sleep's end, until the adapter is there
        bool plugged = false;
        clock.OnSleep([&](uint32_t now) {
            if (plugged) return;
            looks.push_back(now);
            if (now >= 4000) {
                Plug(kLate, sim.Path());
                plugged = true;
            }
        });
        EXPECT_EQ(Cli({"--wait", "10", "--port", port, "--command", "IA1"}), 0) << err;
        EXPECT_EQ(out, "@1 0 TR-MX8QN-L\n");
        EXPECT_EQ(err, "tr-mx8qn-l_cli: waiting up to 10 s for " + port + "\n");
        std::vector<uint32_t> everyQuarter;
        for (uint32_t t = 1250; t <= 4000; t += 250) everyQuarter.push_back(t);
        EXPECT_EQ(looks, everyQuarter);
        fs::remove_all(m_root + "/dev/serial/by-id");
        fs::create_directories(m_root + "/dev/serial/by-id");
        fs::remove(Dev(kLate.tty));
        fs::remove_all(m_root + "/sys/class/tty/" + kLate.tty);
    }
    fs::remove_all(dir);
}

// One that never comes: the wait ends at its limit, on the program's clock.
TEST_F(UsbAdapters, WaitGivesUpAtItsLimit) {
    PtyPeer ftdi;
    Plug(kFtdi, ftdi.SlavePath());
    Set("TRMX_COM7", Dev("ttyUSB9"));
    struct Row {
        std::string port;
        std::string why;
    };
    const Row rows[] = {
        {"usb:NOPE", "usb:NOPE matches none of the USB serial devices present: " + Dev("ttyUSB0") + " (0403:6001, serial A1B2C3)"},
        {Dev("ttyUSB9"), Dev("ttyUSB9") + ": no such device"},
        {"COM7", "COM7 is " + Dev("ttyUSB9") + " (TRMX_COM7), which does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        ManualClock clock(4294967000u);  // through the counter's wrap
        clock.Install();
        EXPECT_EQ(Cli({"--wait", "5", "--port", row.port, "--command", "IA1"}), 2);
        EXPECT_EQ(platform::TicksSince(4294967000u, clock.Now()), 5000u);
        EXPECT_EQ(err, "tr-mx8qn-l_cli: waiting up to 5 s for " + row.port + "\n" +
                           "tr-mx8qn-l_cli: not there after waiting 5 s: " + row.why + "\n");
        EXPECT_EQ(out, "");
    }
    EXPECT_TRUE(ftdi.Drain(std::chrono::milliseconds(50)).empty());
}

// Ctrl+C ends the wait at once, as it ends a transfer.
TEST_F(UsbAdapters, CtrlCEndsTheWait) {
    CliProcess cli({"--wait", "600", "--port", "usb:NOPE", "--command", "IA1"});
    ASSERT_TRUE(cli.WaitForErrorOutput("waiting up to 600 s for usb:NOPE\n")) << cli.Err();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(5)), 130);
    EXPECT_EQ(cli.Err(), "tr-mx8qn-l_cli: waiting up to 600 s for usb:NOPE\n"
                         "tr-mx8qn-l_cli: stopped by SIGINT while waiting for usb:NOPE\n");
}

}  // namespace
