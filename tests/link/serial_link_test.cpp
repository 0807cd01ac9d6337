#include "link/serial_link.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <thread>
#include "link/line_observer.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

std::string Text(const uint8_t* buffer) { return reinterpret_cast<const char*>(buffer); }

void Store(SerialLink& link, const std::string& bytes) {
    for (char c : bytes) link.StoreReceivedByte(static_cast<uint8_t>(c));
}

// ---------------------------------------------------------------- over a pty

class LinkOverPty : public ::testing::Test {
protected:
    // Sends `bytes` from the unit and waits until all of them are in the ring.
    void Arrive(const std::string& bytes) {
        const uint32_t before = link.session.UnreadBytes();
        link.peer.Send(bytes);
        ASSERT_TRUE(Eventually([&] { return link.session.UnreadBytes() == before + bytes.size(); }));
    }
    QuickCloseClock clock;
    LinkOnPty link;
};

struct LineRow {
    const char* name;
    std::string received;
    std::string line;
    uint32_t leftInRing;
};

TEST_F(LinkOverPty, ReadLineTakesOneReplyLine) {
    const std::string longLine(120, 'x');
    const LineRow rows[] = {
        {"plain", "OK\r", "OK", 0},
        {"CR alone", "\r", "", 0},
        {"LF before", "\nABC\r", "ABC", 0},
        {"CR LF: the LF waits", "AB\r\n", "AB", 1},
        {"LF CR", "AB\n\r", "AB", 0},
        {"control bytes dropped, 8-bit kept", "\t\x01X\x7f\x82\xa0\xff\x00Y\r"s, "X\x7f\x82\xa0\xffY", 0},
        {"cut at 100", longLine + "\r", std::string(100, 'x'), 21},
        {"exactly 100: the CR waits", std::string(100, 'y') + "\r", std::string(100, 'y'), 1},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        link.session.ClearReceiveRing();
        Arrive(row.received);
        uint8_t buffer[101] = {};
        EXPECT_EQ(link.session.ReadLine(buffer, 1000), 0);
        EXPECT_EQ(Text(buffer), row.line);
        EXPECT_EQ(link.session.UnreadBytes(), row.leftInRing);
    }
}

TEST_F(LinkOverPty, ReadBytesTakesEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));  // CR, LF and NUL among them
    Arrive(all);
    uint8_t buffer[257] = {};
    buffer[256] = 0xEE;
    EXPECT_EQ(link.session.ReadBytes(buffer, 256, 1000), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 256), all);
    EXPECT_EQ(buffer[256], 0xEE);  // never more than count
}

// Bytes that bring the ring's write position to `distance` before its end.
constexpr uint32_t UpTo(uint32_t distance) { return SerialLink::kRingSize - distance; }

TEST_F(LinkOverPty, ReadBytesLeavesWhatFollowsThePayloadForTheReplyReader) {
    // Payload and reply arrive together, the payload across the ring's end.
    Arrive(std::string(UpTo(24), 'p'));
    std::vector<uint8_t> buffer(UpTo(24));
    ASSERT_EQ(link.session.ReadBytes(buffer.data(), UpTo(24), 1000), 0);
    Arrive(std::string(40, 'q') + "@1 0\r");
    ASSERT_EQ(link.session.ReadBytes(buffer.data(), 40, 1000), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 40), std::string(40, 'q'));
    uint8_t line[101] = {};
    EXPECT_EQ(link.session.ReadLine(line, 1000), 0);
    EXPECT_EQ(Text(line), "@1 0");
}

TEST_F(LinkOverPty, ReadBytesOfZeroTakesNothing) {
    Arrive("ABC");
    uint8_t buffer[1] = {0x55};
    EXPECT_EQ(link.session.ReadBytes(buffer, 0, 0), 0);
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(link.session.UnreadBytes(), 3u);
}

TEST_F(LinkOverPty, ReadingContinuesInOrderAcrossTheWrap) {
    std::string first(UpTo(24), 'a');
    Arrive(first);
    std::vector<uint8_t> buffer(first.size());
    ASSERT_EQ(link.session.ReadBytes(buffer.data(), UpTo(24), 1000), 0);

    std::string second;
    for (int i = 0; i < 100; ++i) second.push_back(static_cast<char>('0' + i % 10));
    Arrive(second);  // written at the ring's last 24 places and on from 0
    ASSERT_EQ(link.session.ReadBytes(buffer.data(), 100, 1000), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 100), second);
}

TEST_F(LinkOverPty, ClearDiscardsTheUnreadBytesOfTheLastReply) {
    Arrive("LATE REPLY\r");
    link.session.ClearReceiveRing();
    EXPECT_EQ(link.session.UnreadBytes(), 0u);
    Arrive("NEXT\r");
    uint8_t buffer[101] = {};
    EXPECT_EQ(link.session.ReadLine(buffer, 1000), 0);
    EXPECT_EQ(Text(buffer), "NEXT");
}

TEST_F(LinkOverPty, AFullRingHoldsTheRestBackUntilThereIsRoom) {
    std::string sent;
    for (uint32_t i = 0; i < SerialLink::kRingSize + 77; ++i) sent.push_back(static_cast<char>('A' + i % 26));
    link.peer.Send(sent);
    ASSERT_TRUE(Eventually([&] { return link.session.UnreadBytes() == SerialLink::kRingSize - 1; }));
    std::vector<uint8_t> buffer(sent.size());
    ASSERT_EQ(link.session.ReadBytes(buffer.data(), static_cast<uint32_t>(sent.size()), 5000), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), sent);  // nothing lost, nothing reordered
}

TEST_F(LinkOverPty, AFastLineLosesNothing) {
    // Far faster than the ring can hold: the port's queue holds the rest.
    std::vector<uint8_t> sent(300000);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    std::thread unit([&] { link.peer.Send(sent); });
    std::vector<uint8_t> got(sent.size());
    EXPECT_EQ(link.session.ReadBytes(got.data(), static_cast<uint32_t>(got.size()), 20000), 0);
    unit.join();
    EXPECT_EQ(got, sent);
}

TEST_F(LinkOverPty, ClearAlsoDiscardsWhatTheFullRingHeldBack) {
    link.peer.Send(std::string(SerialLink::kRingSize + 2000, 'x'));
    ASSERT_TRUE(Eventually([&] { return link.session.UnreadBytes() == SerialLink::kRingSize - 1; }));
    link.session.ClearReceiveRing();
    Arrive("NEXT\r");
    uint8_t buffer[101] = {};
    EXPECT_EQ(link.session.ReadLine(buffer, 1000), 0);
    EXPECT_EQ(Text(buffer), "NEXT");
}

TEST_F(LinkOverPty, SendDataDeliversEveryPieceInOrder) {
    std::vector<uint8_t> block(600);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(link.session.SendData(block.data(), 600), 1);
    EXPECT_EQ(link.peer.Receive(600), block);

    EXPECT_EQ(link.session.SendData(block.data(), 0), 0);
    EXPECT_TRUE(link.peer.Drain(50ms).empty());
}

TEST_F(LinkOverPty, SendDataFailsWhenTheLineIsGone) {
    link.peer.HangUp();
    const uint8_t line[] = {'N', '\r'};
    EXPECT_EQ(link.session.SendData(line, 2), 0);
}

// ---------------------------------------------------------------- a receive event the driver loses

// A driver may hold bytes that no event announces: its event fired before
// the wait was armed again, or the wait's completion went missing (Wine's
// emulation under load). A unit that has sent its reply, or cannot hand
// over more of a payload into a full queue, raises no further event. The
// monitor asks the driver for its count after every slice of its wait, so
// the bytes come within one slice (1 s; the limit leaves a loaded machine
// a margin) and the line goes on as before.
TEST_F(LinkOverPty, BytesWhoseReceiveEventIsLostReachTheRingWithinOneSlice) {
    constexpr uint32_t kWithinOneSliceMs = 2500;
    link.port->LoseNextReceiveEvent();
    ASSERT_TRUE(Eventually([&] { return link.port->WaitsToLoseReceiveEvent(); }));
    link.peer.Send("@1 0\r");
    uint8_t buffer[101] = {};
    ASSERT_EQ(link.session.ReadLine(buffer, kWithinOneSliceMs), 0);
    EXPECT_EQ(Text(buffer), "@1 0");
    EXPECT_TRUE(link.port->ReceiveEventLost());  // it was the lost event's bytes that came

    link.peer.Send("@1 0 TR-MX8QN-L\r");
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_EQ(link.session.ReadLine(buffer, kWithinOneSliceMs), 0);
    EXPECT_EQ(Text(buffer), "@1 0 TR-MX8QN-L");
}

// ---------------------------------------------------------------- a line that hangs up

// The longest limit of the program: a flash piece's.
constexpr uint32_t kLongestLimit = 512000;

using Read = std::function<int(SerialLink&, uint8_t*)>;

Read ReadLineOf(uint32_t limit) {
    return [limit](SerialLink& link, uint8_t* buffer) { return link.ReadLine(buffer, limit); };
}

Read ReadBytesOf(uint32_t count, uint32_t limit) {
    return [count, limit](SerialLink& link, uint8_t* buffer) { return link.ReadBytes(buffer, count, limit); };
}

// The reader's first wait sets off `OnFirstWait` while the reader still
// holds the ring lock, so whatever that starts finds the reader waiting.
// The count stands still while the reader waits, up to kPatience of real
// time in all; from then on every wait ends at once and moves it past the
// reader's limit, so that a reader that is not ended in time returns late
// instead of hanging the test. Close's pause is taken at once.
class FirstWaitClock final : public platform::TickClock {
public:
    static constexpr std::chrono::milliseconds kPatience{5000};
    FirstWaitClock() : m_previous(platform::SetClock(this)) {}
    ~FirstWaitClock() override { platform::SetClock(m_previous); }
    void OnFirstWait(std::function<void()> hook) { m_onFirstWait = std::move(hook); }
    uint32_t Now() override { return m_now.load(); }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        if (m_onFirstWait) {
            std::exchange(m_onFirstWait, nullptr)();
            ++m_hooksRun;
        }
        const auto begun = std::chrono::steady_clock::now();
        if (m_waited < kPatience) cv.wait_for(lock, kPatience - m_waited);
        m_waited += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
        if (m_waited >= kPatience) m_now.fetch_add(ms);
    }
    void Sleep(uint32_t) override {}
    int HooksRun() const { return m_hooksRun; }

private:
    std::atomic<uint32_t> m_now{0x7FFFFFF0u};
    std::chrono::milliseconds m_waited{0};  // real time the reader has waited
    std::function<void()> m_onFirstWait;
    int m_hooksRun = 0;
    platform::TickClock* m_previous;
};

// Sends `bytes` from the unit and waits until all of them are in the ring.
void ArriveIn(LinkOnPty& link, const std::string& bytes) {
    const uint32_t before = link.session.UnreadBytes();
    link.peer.Send(bytes);
    ASSERT_TRUE(Eventually([&] { return link.session.UnreadBytes() == before + bytes.size(); }));
}

struct WaitingReadRow {
    const char* name;
    std::string before;  // what came before the hang-up, not enough for the read
    Read read;
};

TEST(LineHangsUp, AReadWaitingWithTheLongestLimitEndsAtOnceAsATimeOut) {
    const WaitingReadRow rows[] = {
        {"ReadLine, nothing came", "", ReadLineOf(kLongestLimit)},
        {"ReadLine, half a reply came", "@1 ", ReadLineOf(kLongestLimit)},
        {"ReadBytes, nothing came", "", ReadBytesOf(256, kLongestLimit)},
        {"ReadBytes, part of the payload came", "abc", ReadBytesOf(256, kLongestLimit)},
    };
    for (const WaitingReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        FirstWaitClock clock;
        LinkOnPty link;
        ArriveIn(link, row.before);
        clock.OnFirstWait([&] { link.peer.HangUp(); });
        const uint32_t ticksBefore = clock.Now();
        const auto start = std::chrono::steady_clock::now();
        uint8_t buffer[257] = {};
        EXPECT_EQ(row.read(link.session, buffer), -2);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(clock.HooksRun(), 1);         // the reader was waiting when the line went
        EXPECT_EQ(clock.Now(), ticksBefore);  // woken by the port, not by its limit
        EXPECT_EQ(Text(buffer), row.before);  // what came is kept, as on any time-out
        EXPECT_TRUE(link.port->LineGone());
    }
}

struct LeftInRingRow {
    const char* name;
    std::string before;  // in the ring when the line hangs up
    Read read;
    int result;
    std::string got;
};

TEST(LineHangsUp, WhatCameBeforeIsReadFirstAndThenEveryReadEndsAtOnce) {
    const LeftInRingRow rows[] = {
        {"a whole reply is still a reply", "@1 0\r", ReadLineOf(kLongestLimit), 0, "@1 0"},
        {"a whole payload is still a payload", "abc", ReadBytesOf(3, kLongestLimit), 0, "abc"},
        {"half a reply", "@1 0", ReadLineOf(kLongestLimit), -2, "@1 0"},
        {"part of a payload", "ab", ReadBytesOf(3, kLongestLimit), -2, "ab"},
    };
    for (const LeftInRingRow& row : rows) {
        SCOPED_TRACE(row.name);
        QuickCloseClock realTime;
        LinkOnPty link;
        ArriveIn(link, row.before);
        link.peer.HangUp();
        ASSERT_TRUE(Eventually([&] { return link.port->LineGone(); }));
        // From here no read may wait at all: the count only moves when one does.
        ManualClock still(0);
        still.Install();
        uint8_t buffer[101] = {};
        EXPECT_EQ(row.read(link.session, buffer), row.result);
        EXPECT_EQ(Text(buffer), row.got);
        EXPECT_EQ(link.session.ReadLine(buffer, kLongestLimit), -2);
        EXPECT_EQ(link.session.ReadBytes(buffer, 1, kLongestLimit), -2);
        EXPECT_EQ(still.Now(), 0u);
    }
}

struct NoticeRow {
    const char* name;
    bool readAfterHangUp;  // else only the port's own failure notifications reach the link
};

TEST(LineHangsUp, TheFailureNamesTheLineAndOutlivesThePortUntilAnotherIsAttached) {
    for (const NoticeRow& row : {NoticeRow{"seen by a read", true}, NoticeRow{"seen by the port alone", false}}) {
        SCOPED_TRACE(row.name);
        QuickCloseClock realTime;
        LinkOnPty link;
        EXPECT_EQ(link.session.LineFailure(), "");
        link.peer.HangUp();
        ASSERT_TRUE(Eventually([&] { return link.port->LineGone(); }));
        if (row.readAfterHangUp) {
            ManualClock still(0);
            still.Install();
            uint8_t buffer[101] = {};
            EXPECT_EQ(link.session.ReadLine(buffer, kLongestLimit), -2);
            EXPECT_EQ(still.Now(), 0u);
        } else {
            ASSERT_TRUE(Eventually([&] { return !link.session.LineFailure().empty(); }));
        }
        const std::string why = link.port->LineGoneText();
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(link.session.LineFailure(), link.peer.SlavePath() + ": " + why);

        // The application closes and deletes its port before the console asks.
        EXPECT_EQ(link.port->Close(), 1);
        link.session.m_port = nullptr;
        link.port.reset();
        EXPECT_EQ(link.session.LineFailure(), link.peer.SlavePath() + ": " + why);

        PtyPeer otherPeer;
        SerialPort other;
        ConfigureForLink(other, otherPeer.SlavePath(), link.session);
        link.session.AttachPort(&other);
        EXPECT_EQ(link.session.LineFailure(), "");
        ASSERT_EQ(other.Open(), 1) << other.ErrorText();
        EXPECT_EQ(other.Close(), 1);
        link.session.m_port = nullptr;
    }
}

TEST_F(LinkOverPty, ASilentLineKeepsItsWholeLimitAndClosingItIsNoFailure) {
    ManualClock still(0xFFFFF000u);
    still.Install();
    uint8_t buffer[101] = {};
    uint32_t start = still.Now();
    EXPECT_EQ(link.session.ReadLine(buffer, 10000), -2);
    EXPECT_EQ(still.Now() - start, 10001u);
    start = still.Now();
    EXPECT_EQ(link.session.ReadBytes(buffer, 5, 60000), -2);
    EXPECT_EQ(still.Now() - start, 60001u);

    EXPECT_EQ(link.port->Close(), 1);
    EXPECT_FALSE(link.port->LineGone());
    EXPECT_EQ(link.session.LineFailure(), "");
    link.session.m_port = nullptr;
    link.port.reset();
}

// ---------------------------------------------------------------- writes

// Counts the writes of a port opened while it is installed: a port reports
// each run of bytes one write handed the driver. Install it before the
// port opens; it must outlive the port.
class WriteCounter final : public LineObserver {
public:
    WriteCounter() : m_previous(SetLineObserver(this)) {}
    ~WriteCounter() override { SetLineObserver(m_previous); }
    void OnLineBytes(LineDirection direction, const uint8_t*, size_t count) override {
        if (direction == LineDirection::Sent) m_sizes.push_back(count);  // the sending thread only
    }
    const std::vector<size_t>& Sizes() const { return m_sizes; }

private:
    std::vector<size_t> m_sizes;
    LineObserver* m_previous;
};

std::vector<uint8_t> Pattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    return bytes;
}

// The writes of `count` bytes that a driver queue with room for all of them
// takes, at most `largestWrite` each.
std::vector<size_t> WritesWithRoom(size_t count, size_t largestWrite) {
    std::vector<size_t> sizes;
    for (size_t left = count; left > 0; left -= sizes.back()) {
        sizes.push_back(std::min<size_t>(left, largestWrite));
    }
    return sizes;
}

// Fewer system calls, the same bytes on the line: SendData no longer cuts
// a payload into pieces of 256 bytes (600 bytes were three writes of 256,
// 256 and 88). It hands the port all of it; a tty takes it in one write as
// far as its queue has room (each payload here fits a pty's), Windows in
// writes of a driver queue's size.
TEST(SendData, HandsTheDriverThePayloadInAsFewWritesAsTheHostAllows) {
    for (const size_t count : {size_t{1}, size_t{600}, size_t{4096}, size_t{8000}}) {
        SCOPED_TRACE(count);
        QuickCloseClock clock;
        WriteCounter writes;
        LinkOnPty link;
        const std::vector<uint8_t> payload = Pattern(count);
        EXPECT_EQ(link.session.SendData(payload.data(), static_cast<uint32_t>(count)), 1);
        EXPECT_EQ(link.peer.Receive(count), payload);
        EXPECT_EQ(writes.Sizes(), WritesWithRoom(count, link.port->LargestWrite()));
    }
}

// ---------------------------------------------------------------- time limits

class ReaderTimeLimits : public ::testing::Test {
protected:
    ReaderTimeLimits() : clock(kNearWrap) { clock.Install(); }
    // The tick counter wraps through 0 during every wait below.
    static constexpr uint32_t kNearWrap = 0xFFFFF000u;
    ManualClock clock;
    PlainLink app;
};

TEST_F(ReaderTimeLimits, NothingReceivedTimesOutJustAfterTheLimit) {
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 10000), -2);
    EXPECT_EQ(clock.Now() - kNearWrap, 10001u);  // the first instant past the limit, not before

    const uint32_t start = clock.Now();
    EXPECT_EQ(app.ReadBytes(buffer, 5, 60000), -2);
    EXPECT_EQ(clock.Now() - start, 60001u);
}

TEST_F(ReaderTimeLimits, AReplyExactlyAtTheLimitIsStillTaken) {
    clock.SetLongestStep(2500);  // polls at 0, 2500, ... 10000, then 10001
    clock.OnWait([&](uint32_t now) {
        if (now - kNearWrap == 10000) Store(app, "OK\r");
    });
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 10000), 0);
    EXPECT_EQ(Text(buffer), "OK");
}

TEST_F(ReaderTimeLimits, AReplyWhoseCRComesLateIsATimeOut) {
    clock.SetLongestStep(500);
    clock.OnWait([&](uint32_t now) {
        if (now - kNearWrap == 5000) Store(app, "AB");
        if (now - kNearWrap == 10500) Store(app, "\r");
    });
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 10000), -2);
    EXPECT_EQ(Text(buffer), "AB");  // what came stays; the callers ignore it
}

TEST_F(ReaderTimeLimits, ReadBytesKeepsWhatCameBeforeTheTimeOut) {
    Store(app, "\r\n\0"s);
    uint8_t buffer[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(app.ReadBytes(buffer, 5, 1000), -2);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{13, 10, 0, 9, 9}));
}

TEST_F(ReaderTimeLimits, ALateReplyIsNotReadAsTheNextOne) {
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 10000), -2);
    Store(app, "FIRST\r");  // the first command's reply, after its time-out
    app.ClearReceiveRing();  // the next command starts
    Store(app, "SECOND\r");
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(app.ReadLine(buffer, 10000), 0);
    EXPECT_EQ(Text(buffer), "SECOND");
}

TEST_F(ReaderTimeLimits, TheLongestLimitDoesNotOverflow) {
    clock.SetLongestStep(0x40000000u);
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, UINT32_MAX - 1), -2);
    EXPECT_EQ(clock.Now() - kNearWrap, UINT32_MAX);
}

// ---------------------------------------------------------------- activity while waiting

// Records what the link tells it; gives up from call number `giveUpAt` on.
class RecordingActivity final : public LinkActivity {
public:
    explicit RecordingActivity(ManualClock* clock = nullptr, int giveUpAt = 0) : m_clock(clock), m_giveUpAt(giveUpAt) {}
    bool OnLinkActivity(uint32_t bytes) override {
        ++calls;
        moved += bytes;
        if (m_clock != nullptr) callTimes.push_back(m_clock->Now());
        return m_giveUpAt == 0 || calls < m_giveUpAt;
    }
    int calls = 0;
    uint64_t moved = 0;
    std::vector<uint32_t> callTimes;

private:
    ManualClock* m_clock;
    int m_giveUpAt;
};

TEST_F(ReaderTimeLimits, AWaitingReaderCallsItsActivityEvery50msAndKeepsItsLimit) {
    RecordingActivity activity(&clock);
    app.SetActivity(&activity);
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 10000), -2);
    EXPECT_EQ(clock.Now() - kNearWrap, 10001u);  // sliced waits, the same limit
    ASSERT_GE(activity.calls, 190);
    for (size_t i = 1; i < activity.callTimes.size(); ++i) {
        EXPECT_LE(activity.callTimes[i] - activity.callTimes[i - 1], LinkActivity::kActivityIntervalMs) << i;
    }
    EXPECT_EQ(activity.moved, 0u);  // a reply line is no payload
}

// The host's tick count is coarse: it moves in steps of a few milliseconds
// and shows a little less than the time a wait took. Waits here take exactly
// what they ask; the count shows that time rounded down to kStep. Each
// activity call takes a moment, as a window handling its events does.
class CoarseTickClock final : public platform::TickClock {
public:
    static constexpr uint32_t kStep = 4;
    CoarseTickClock() : m_previous(platform::SetClock(this)) {}
    ~CoarseTickClock() override { platform::SetClock(m_previous); }
    uint32_t Now() override { return m_elapsed - m_elapsed % kStep; }
    void WaitFor(std::condition_variable&, std::unique_lock<std::mutex>&, uint32_t ms) override { m_elapsed += ms; }
    void Sleep(uint32_t ms) override { m_elapsed += ms; }
    uint32_t m_elapsed = 0;  // the time that really passed

private:
    platform::TickClock* m_previous;
};

class TimedActivity final : public LinkActivity {
public:
    explicit TimedActivity(CoarseTickClock& clock) : m_clock(clock) {}
    bool OnLinkActivity(uint32_t) override {
        callTimes.push_back(m_clock.m_elapsed);
        m_clock.m_elapsed += 1;
        return true;
    }
    std::vector<uint32_t> callTimes;

private:
    CoarseTickClock& m_clock;
};

TEST(LinkActivity, ACoarseTickCountDoesNotStretchTheIntervalOfAWaitingReader) {
    CoarseTickClock clock;
    PlainLink app;
    TimedActivity activity(clock);
    app.SetActivity(&activity);
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 2000), -2);
    EXPECT_GT(clock.Now(), 2000u);
    ASSERT_GE(activity.callTimes.size(), 2u);
    for (size_t i = 1; i < activity.callTimes.size(); ++i) {
        EXPECT_LE(activity.callTimes[i] - activity.callTimes[i - 1],
                  LinkActivity::kActivityIntervalMs + CoarseTickClock::kStep)
            << "between calls " << i - 1 << " and " << i;
    }
}

TEST_F(ReaderTimeLimits, ReadBytesReportsEveryPayloadByte) {
    clock.SetLongestStep(40);
    int waits = 0;
    clock.OnWait([&](uint32_t) {
        if (++waits % 3 == 0) Store(app, "0123456789");
    });
    RecordingActivity activity;
    app.SetActivity(&activity);
    std::vector<uint8_t> buffer(1000);
    EXPECT_EQ(app.ReadBytes(buffer.data(), 1000, 60000), 0);
    EXPECT_EQ(activity.moved, 1000u);
    EXPECT_GT(activity.calls, 1);
}

TEST_F(ReaderTimeLimits, AnActivityThatGivesUpEndsTheReadAsATimeOut) {
    RecordingActivity activity(nullptr, 3);
    app.SetActivity(&activity);
    uint8_t buffer[101] = {};
    EXPECT_EQ(app.ReadLine(buffer, 10000), -2);
    EXPECT_EQ(activity.calls, 3);
    EXPECT_LT(clock.Now() - kNearWrap, 200u);  // at once, not at the limit
    EXPECT_EQ(app.ReadBytes(buffer, 5, 60000), -2);
    EXPECT_EQ(activity.calls, 4);
}

TEST_F(LinkOverPty, SendDataReportsItsBytesAndGivesUpAFullQueueWhenAsked) {
    RecordingActivity counting;
    link.session.SetActivity(&counting);
    std::vector<uint8_t> block(600, 0x5A);
    EXPECT_EQ(link.session.SendData(block.data(), 600), 1);
    EXPECT_EQ(link.peer.Receive(600), block);
    EXPECT_EQ(counting.moved, 600u);

    // The unit reads nothing: the driver's queue fills and the writer waits
    // in slices, asking its activity each time, until it gives up.
    RecordingActivity givingUp(nullptr, 4);
    link.session.SetActivity(&givingUp);
    std::vector<uint8_t> large(4 * 1024 * 1024, 0xA5);
    EXPECT_EQ(link.session.SendData(large.data(), static_cast<uint32_t>(large.size())), 0);
    EXPECT_EQ(givingUp.calls, 4);
    EXPECT_LT(givingUp.moved, large.size());
    link.session.SetActivity(nullptr);
}

TEST(SendData, ALargePayloadArrivesWholeAndItsActivityHearsOfEveryByteOnce) {
    QuickCloseClock clock;
    WriteCounter writes;
    LinkOnPty link;
    RecordingActivity activity;
    link.session.SetActivity(&activity);
    const std::vector<uint8_t> payload = Pattern(1 << 20);
    std::vector<uint8_t> got;
    std::thread unit([&] { got = link.peer.Receive(payload.size(), 20s); });
    EXPECT_EQ(link.session.SendData(payload.data(), static_cast<uint32_t>(payload.size())), 1);
    unit.join();
    EXPECT_EQ(got, payload);
    EXPECT_EQ(activity.moved, payload.size());
    // Each write takes all the queue has room for, which the far end opens
    // a read at a time (here 4 KiB): a fraction of the 4096 writes that
    // pieces of 256 bytes took.
    EXPECT_LE(writes.Sizes().size(), payload.size() / 1024);
    link.session.SetActivity(nullptr);
}

TEST_F(LinkOverPty, AFullQueueWaitCallsTheActivityByItsSlicesWhateverTheTickCountShows) {
    // The tick count stands still: a coarse count shows less than the time
    // the driver's wait really took; an interval's worth of its slices is
    // what counts.
    ManualClock still(0);
    still.Install();
    RecordingActivity givingUp(nullptr, 3);
    link.session.SetActivity(&givingUp);
    // Should the activity never be called, the unit hangs up after a while
    // and the write fails instead of waiting for ever.
    std::mutex lock;
    std::condition_variable done;
    bool sent = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!done.wait_for(guard, 10s, [&] { return sent; })) link.peer.HangUp();
    });
    std::vector<uint8_t> large(4 * 1024 * 1024, 0xA5);
    EXPECT_EQ(link.session.SendData(large.data(), static_cast<uint32_t>(large.size())), 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        sent = true;
    }
    done.notify_one();
    watchdog.join();
    EXPECT_EQ(givingUp.calls, 3);
    link.session.SetActivity(nullptr);
}

}  // namespace
