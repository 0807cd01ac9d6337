#pragma once
// Serial numbers scanned at a station: a barcode scanner (or a script)
// types each as a line on standard input, and the slot it names takes it
// for its next unit.
//
// A line is SERIAL when the station has one slot, PORT SERIAL when it has
// several (with one slot "PORT SERIAL" naming it is taken as well). PORT
// is a slot's port as given on the command line; COMn names match in any
// case ("com3" is COM3), as everywhere else. A line ends at LF or CR LF;
// blanks around it and between PORT and SERIAL are dropped; blank lines are
// skipped. A serial is 1 to 64 characters of UTF-8 text with no control
// bytes. A line of more than 4096 bytes is skipped as it comes, never kept
// whole. A line that names no slot, or whose serial is no serial, is said
// in one line ("scan \"COM9 A123\": no slot COM9 (COM3, COM4)") and
// changes nothing.
//
// Each slot keeps one serial, the latest: a scan for a slot whose last
// serial no unit has taken yet replaces it, and says so. The end of the
// input only means that no more scans come.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline constexpr size_t kLongestScanLine = 4096;
inline constexpr size_t kLongestSerial = 64;
// An overlong line's rest skipped past this: the input is no scanner's
// (a device that never ends a line), and the scans end there.
inline constexpr size_t kLongestSkip = 65536;

class SerialScans {
public:
    // One line for the operator: a scan that was not applied, a serial replaced.
    using Say = std::function<void(const std::string& line)>;
    // A serial accepted for the slot of `port` (as given in `ports`), for a
    // station to say whom it is for.
    using Scanned = std::function<void(const std::string& port, const std::string& serial)>;

    // `fd` is read from Start() on, on a thread of this object's; it is
    // never closed here. The callbacks run on that thread, one at a time,
    // never after Stop() has returned; they must not call Stop().
    SerialScans(std::vector<std::string> ports, int fd, Say say, Scanned scanned = {});
    ~SerialScans();  // Stop()
    SerialScans(const SerialScans&) = delete;
    SerialScans& operator=(const SerialScans&) = delete;

    void Start();
    // Ends the reading at once, also while nobody types; no callback after it.
    void Stop();

    // The serial scanned for the slot of `port` that no unit has taken,
    // now taken; nothing when there is none.
    std::optional<std::string> Take(const std::string& port);
    // Waits until a serial is there for the slot of `port` (true), or `ms`
    // milliseconds of the program's clock have passed, or no more can come
    // (the input ended, Stop()): false.
    bool WaitFor(const std::string& port, uint32_t ms);
    // The input reached its end (or could not be read): no more scans.
    bool Ended() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_reader;
};
