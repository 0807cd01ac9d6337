#pragma once
// What a job leaves behind as it ended, as plain values: a front end files
// them (the console's --report line) or shows them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a record's unit stood in a station: its slot (the port as given),
// its number in the slot (from 1; 0: no station), its scanned serial.
struct StationPlace {
    std::string slot;
    uint32_t unit = 0;
    std::string serial;
};

// One unit's flash job, as it ended.
struct JobRecord {
    std::string start;  // UTC, ISO 8601 to the millisecond ("2026-12-15T23:55:14.123Z")
    std::string end;
    std::string port;    // as given
    std::string device;  // what it resolved to
    std::string usb;     // "VVVV:PPPP SERIAL" where known, else ""
    char id = '1';
    std::string job;    // "flash-write" or "flash-read"
    std::string image;  // the image (write) or the receive file (read)
    uint64_t length = 0;  // bytes of the image as it goes out, or to read
    std::string sha256;   // of the image file's bytes (write), or of what was read (a read that completed)
    uint32_t address = 0;
    uint32_t piecesDone = 0;
    uint32_t piecesTotal = 0;
    uint32_t retries = 0;             // pieces tried again, repairs included
    uint32_t reconnects = 0;          // connections made again (a port over the network)
    std::vector<uint32_t> repaired;   // pieces written again after the verify found them different
    std::string verify;               // "verified", "differs", "not run" (no verify asked, or the write failed)
    std::optional<uint64_t> firstDifference;  // with "differs"
    int exitStatus = 0;
    std::string failure;  // "" or what ended it, as the console said it
    std::string recipe;   // a recipe's step: the recipe as given
    uint32_t line = 0;    // and the step's line in it; 0: no recipe
    StationPlace station;
};

// A command run through the window's pages: one call's command, or one
// step of a recipe (`line` not 0).
struct StepRecord {
    std::string start;
    std::string end;
    std::string port;
    std::string device;
    std::string usb;
    char id = '1';
    std::string recipe;   // as given
    uint32_t line = 0;    // the step's line in it
    std::string step;     // the line's words as it gave them
    std::vector<std::string> settings;  // a call's settings, "N=VALUE" as given
    std::string command;  // the command's code ("IA1")
    bool req = false;
    std::string outcome;  // how the command ended: "complete", "refused", ...
    int exitStatus = 0;
    std::string failure;
    StationPlace station;
};

// A unit's stay in a station's slot and how its job went: filed once the
// unit has left (or the station ended with it on the fixture).
struct StationRecord {
    std::string start;  // of the unit's job
    std::string end;
    std::string port;
    std::string device;
    std::string usb;
    char id = '1';
    StationPlace station;
    std::string arrival;  // when it first answered
    std::string leave;    // when it was taken away; "" when it was not
    std::string job;      // the unit's job: "flash-write" or "run"
    std::string file;     // its image or recipe, as given
    std::string result;  // "PASS", "FAIL", or "STOPPED" (the station was asked to end during its job)
    int exitStatus = 0;
    std::string failure;
};

// The UTC time now, as JobRecord::start has it.
std::string UtcNow();
// A time as UtcNow writes it ("2026-12-15T23:55:14.123Z"; to the
// millisecond, cut rather than rounded).
std::string UtcText(std::chrono::system_clock::time_point time);
