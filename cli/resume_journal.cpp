/*
 * Remembers on disk which piece a job should go on from, in one small JSON file per job. The job's
 * key is turned into JSON that serves twice: its hash names the file, and the key itself is stored
 * inside, so Find can refuse an entry that belongs to another job. Save writes or replaces the
 * entry, Find checks it before giving its piece, Forget removes it. With no folder, EntryPath is
 * empty: Find finds nothing, Save returns a reason and Forget does nothing.
 */
#include "cli/resume_journal.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/program.h"
#include "platform/sha256.h"
#include "platform/utf8_path.h"

namespace {

constexpr int kFormat = 1;
// An entry is a few hundred bytes; anything much larger is not one.
constexpr std::streamsize kLargestEntry = 16384;

// A member added, renamed or dropped here changes the hash, so entries saved before are no longer
// found. The order does not matter: the library sorts an object's names.
nlohmann::json KeyJson(const JournalKey& key) {
    return {{"device", key.device}, {"id", std::string(1, key.id)}, {"job", key.job},  {"image", key.image},
            {"length", key.length}, {"address", key.address},       {"pieces", key.pieces}};
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream in(platform::Utf8Path(path), std::ios::binary);
    if (!in) return std::nullopt;
    // One byte over the limit, so Find can tell a file that is too large: 16384 bytes pass its
    // size check, 16385 do not.
    std::string text(static_cast<size_t>(kLargestEntry) + 1, '\0');
    in.read(text.data(), kLargestEntry + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace

ResumeJournal::ResumeJournal(std::string folder) : m_folder(std::move(folder)) {
    if (m_folder.empty()) {
        const std::string state = platform::UserStateFolder();
        if (!state.empty()) m_folder = state + "/tr-mx8qn-l_tool/resume";
    }
}

std::string ResumeJournal::EntryPath(const JournalKey& key) const {
    if (m_folder.empty()) return {};
    const std::string identity = KeyJson(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string hash = platform::Sha256Hex(reinterpret_cast<const uint8_t*>(identity.data()), identity.size());
    return m_folder + "/" + hash.substr(0, 32) + ".json";
}

std::optional<uint32_t> ResumeJournal::Find(const JournalKey& key, std::string* problem) const {
    const std::string path = EntryPath(key);
    const std::optional<std::string> text = path.empty() ? std::nullopt : ReadSmallFile(path);
    if (!text) return std::nullopt;
    // Parsed without exceptions: text that is not JSON, an empty file's too, comes back as a
    // discarded value and is reported as damaged.
    const nlohmann::json entry = nlohmann::json::parse(*text, nullptr, false);
    const auto damaged = [&](const std::string& why) {
        *problem = "the journal entry " + path + " is " + why + "; it is not used";
        return std::nullopt;
    };
    if (text->size() > static_cast<size_t>(kLargestEntry) || entry.is_discarded() || !entry.is_object()) {
        return damaged("damaged");
    }
    if (entry.value("format", 0) != kFormat) return damaged("of another format");
    // The whole key must match, not only the hash that names the file.
    if (!entry.contains("job_key") || entry["job_key"] != KeyJson(key)) return damaged("another job's");
    const nlohmann::json& piece = entry.contains("next_piece") ? entry["next_piece"] : nlohmann::json();
    // Counted from 1 and compared in 64 bits before narrowing: with 40 pieces, 1 to 40 pass, while
    // 0, 41, a negative or a missing number (null) are refused.
    if (!piece.is_number_unsigned() || piece.get<uint64_t>() < 1 || piece.get<uint64_t>() > key.pieces) {
        return damaged("damaged (no piece of this job to go on from)");
    }
    return piece.get<uint32_t>();
}

std::string ResumeJournal::Save(const JournalKey& key, uint32_t piece) const {
    const std::string path = EntryPath(key);
    if (path.empty()) return "no folder for the journal (set HOME or XDG_STATE_HOME)";
    std::error_code error;
    std::filesystem::create_directories(platform::Utf8Path(m_folder), error);
    if (error) return "cannot make " + m_folder + ": " + error.message();
    const nlohmann::json entry = {{"format", kFormat}, {"job_key", KeyJson(key)}, {"next_piece", piece}};
    // Written aside and renamed over the entry: a crash leaves the old entry
    // or the new one, never half of one.
    const std::string partial = path + ".partial";
    {
        // The block closes the file before the rename, which Windows can refuse for an open one.
        // The explicit flush brings a write error out here; the destructor would swallow it.
        std::ofstream out(platform::Utf8Path(partial), std::ios::binary | std::ios::trunc);
        out << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        if (!out.flush()) return "cannot write " + partial;
    }
    std::filesystem::rename(platform::Utf8Path(partial), platform::Utf8Path(path), error);
    if (error) return "cannot write " + path + ": " + error.message();
    return {};
}

void ResumeJournal::Forget(const JournalKey& key) const {
    const std::string path = EntryPath(key);
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(platform::Utf8Path(path), ignored);
}
