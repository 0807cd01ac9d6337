#include "jobs/resume_journal.h"

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/files.h"
#include "platform/program.h"
#include "platform/sha256.h"
#include "platform/utf8_path.h"

namespace {

using Json = nlohmann::json;

constexpr uint64_t kFormat = 1;
// An entry is a few hundred bytes; anything much larger is not one.
constexpr size_t kLargestEntry = 16384;
constexpr uint64_t kLargest32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kLargest64 = std::numeric_limits<uint64_t>::max();

Json KeyJson(const JournalKey& key) {
    return {{"device", key.device}, {"id", std::string(1, key.id)}, {"job", key.job},  {"image", key.image},
            {"length", key.length}, {"address", key.address},       {"pieces", key.pieces}};
}

// The JSON text of a value. Bytes that are no UTF-8 (a Linux file name may
// hold them) become U+FFFD, as they come back when the text is read.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// What identifies a job, in one text: it names the entry's file, and an
// entry read back is the job's only when its key gives the same text.
std::string Identity(const JournalKey& key) { return Dump(KeyJson(key)); }

// Reads the fields of one JSON object, each with its type and range checked;
// the first that is not as it must be is the reason the whole is not read.
class FieldReader {
public:
    FieldReader(const Json& object, std::string* reason) : m_object(object), m_reason(reason) {}

    bool Text(const char* name, std::string* value) {
        const Json* field = Find(name);
        if (field == nullptr || !field->is_string()) return Wrong(name, "a string");
        *value = field->get_ref<const std::string&>();
        return true;
    }

    bool Character(const char* name, char* value) {
        std::string text;
        if (!Text(name, &text)) return false;
        if (text.size() != 1) return Wrong(name, "one character");
        *value = text[0];
        return true;
    }

    template <typename Number>
    bool Whole(const char* name, uint64_t largest, Number* value) {
        const Json* field = Find(name);
        if (field == nullptr || !field->is_number_unsigned() || field->get<uint64_t>() > largest) {
            return Wrong(name, largest == kLargest64 ? std::string("a whole number")
                                                     : "a whole number from 0 to " + std::to_string(largest));
        }
        *value = static_cast<Number>(field->get<uint64_t>());
        return true;
    }

    const Json* Object(const char* name) {
        const Json* field = Find(name);
        if (field == nullptr || !field->is_object()) {
            Wrong(name, "an object");
            return nullptr;
        }
        return field;
    }

private:
    const Json* Find(const char* name) const {
        const auto field = m_object.find(name);
        return field == m_object.end() ? nullptr : &*field;
    }

    bool Wrong(const char* name, const std::string& what) {
        *m_reason = std::string("damaged (\"") + name + "\" is missing or not " + what + ")";
        return false;
    }

    const Json& m_object;
    std::string* m_reason;
};

bool ReadKey(const Json& object, JournalKey* key, std::string* reason) {
    FieldReader fields(object, reason);
    return fields.Text("device", &key->device) && fields.Character("id", &key->id) && fields.Text("job", &key->job) &&
           fields.Text("image", &key->image) && fields.Whole("length", kLargest64, &key->length) &&
           fields.Whole("address", kLargest32, &key->address) && fields.Whole("pieces", kLargest32, &key->pieces);
}

}  // namespace

std::string FormatJournalEntry(const JournalEntry& entry) {
    return Dump({{"format", kFormat}, {"job_key", KeyJson(entry.key)}, {"next_piece", entry.nextPiece}}) + '\n';
}

std::optional<JournalEntry> ParseJournalEntry(const std::string& text, std::string* reason) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        *reason = json.is_discarded() ? "damaged (not JSON)" : "damaged (not a JSON object)";
        return std::nullopt;
    }
    FieldReader fields(json, reason);
    uint64_t format = 0;
    if (!fields.Whole("format", kLargest64, &format)) return std::nullopt;
    // Another format may name its fields otherwise: none of them is read.
    if (format != kFormat) {
        *reason = "of another format";
        return std::nullopt;
    }
    JournalEntry entry;
    const Json* key = fields.Object("job_key");
    if (key == nullptr || !ReadKey(*key, &entry.key, reason)) return std::nullopt;
    if (!fields.Whole("next_piece", kLargest32, &entry.nextPiece)) return std::nullopt;
    return entry;
}

ResumeJournal::ResumeJournal(std::string folder) : m_folder(std::move(folder)) {
    if (m_folder.empty()) {
        const std::string state = platform::UserStateFolder();
        if (!state.empty()) m_folder = state + "/tr-mx8qn-l_tool/resume";
    }
}

std::string ResumeJournal::EntryPath(const JournalKey& key) const {
    if (m_folder.empty()) return {};
    const std::string identity = Identity(key);
    const std::string hash = platform::Sha256Hex(reinterpret_cast<const uint8_t*>(identity.data()), identity.size());
    return m_folder + "/" + hash.substr(0, 32) + ".json";
}

std::optional<uint32_t> ResumeJournal::Find(const JournalKey& key, std::string* problem) const {
    const std::string path = EntryPath(key);
    if (path.empty()) return std::nullopt;
    const auto notUsed = [&](const std::string& why) {
        *problem = "the journal entry " + path + " " + why + "; it is not used";
        return std::nullopt;
    };
    // Read only when it is a plain file: a FIFO put in its place would hold
    // the program for ever.
    const platform::FileContents file = platform::ReadRegularFile(path, kLargestEntry);
    switch (file.result) {
    case platform::FileContents::Result::Read: break;
    case platform::FileContents::Result::Absent: return std::nullopt;
    case platform::FileContents::Result::TooLarge: return notUsed("is damaged (" + file.reason + ")");
    case platform::FileContents::Result::NotRegular: return notUsed(file.reason);
    case platform::FileContents::Result::Failed: return notUsed("cannot be read (" + file.reason + ")");
    }
    std::string reason;
    const std::optional<JournalEntry> entry = ParseJournalEntry(file.bytes, &reason);
    if (!entry) return notUsed("is " + reason);
    // The whole key must match, not only the hash that names the file.
    if (Identity(entry->key) != Identity(key)) return notUsed("is another job's");
    if (entry->nextPiece < 1 || entry->nextPiece > key.pieces) {
        return notUsed("is damaged (no piece of this job to go on from)");
    }
    return entry->nextPiece;
}

std::string ResumeJournal::Save(const JournalKey& key, uint32_t piece) const {
    const std::string path = EntryPath(key);
    if (path.empty()) return "no folder for the journal (set HOME or XDG_STATE_HOME)";
    std::error_code error;
    std::filesystem::create_directories(platform::Utf8Path(m_folder), error);
    if (error) return "cannot make " + m_folder + ": " + error.message();
    // Written aside and renamed over the entry: a crash leaves the old entry
    // or the new one, never half of one. The file aside is a new one of its
    // own: whatever lies at a name of the journal's (a link, a FIFO) is
    // neither written through nor waited on.
    std::string partial;
    const int fd = platform::CreateUniqueFile(path + ".partial", &partial);
    if (fd < 0) return "cannot make a file beside " + path;
    const std::string text = FormatJournalEntry({key, piece});
    const bool written = platform::WriteFully(fd, text.data(), text.size()) == text.size();
    if (platform::CloseFile(fd) != 0 || !written) {
        platform::RemoveFile(partial);
        return "cannot write " + partial;
    }
    // rename() puts the new file in the entry's place; a link there is
    // replaced, not followed.
    std::filesystem::rename(platform::Utf8Path(partial), platform::Utf8Path(path), error);
    if (error) {
        platform::RemoveFile(partial);
        return "cannot write " + path + ": " + error.message();
    }
    return {};
}

void ResumeJournal::Forget(const JournalKey& key) const {
    const std::string path = EntryPath(key);
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(platform::Utf8Path(path), ignored);
}
