#include "link/com_ports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "COMn" with n 1..16, letters in any case; 0 otherwise.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 5) return 0;
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    }
    if (!std::all_of(name.begin() + 3, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        name[3] == '0') {
        return 0;
    }
    const int number = std::stoi(name.substr(3));
    return number <= kComPortCount ? number : 0;
}

}  // namespace

std::map<int, std::string> ReadPortsFile(const std::string& path, std::vector<int>* ignored) {
    std::map<int, std::string> mappings;
    std::ifstream file(path);
    int lineNumber = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNumber;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        const int number = equals == std::string::npos ? 0 : ComNumber(Trimmed(line.substr(0, equals)));
        const std::string device = equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
        if (number == 0 || device.empty()) {
            if (ignored != nullptr) ignored->push_back(lineNumber);
            continue;
        }
        mappings.emplace(number, device);  // the first mapping of a COMn counts
    }
    return mappings;
}

ComMapping MapComPort(int portNumber) {
    const std::string variable = "TRMX_COM" + std::to_string(portNumber);
    if (const char* mapped = std::getenv(variable.c_str()); mapped != nullptr && *mapped != '\0') {
        return {mapped, ComSource::Environment};
    }
    for (const std::string& path : PortsFiles()) {
        const std::map<int, std::string> mappings = ReadPortsFile(path);
        if (const auto found = mappings.find(portNumber); found != mappings.end()) return {found->second, ComSource::PortsFile};
    }
    return {HostComDevice(portNumber), ComSource::Default};
}

std::string ComDeviceName(int portNumber) { return MapComPort(portNumber).device; }

std::string ComSourceName(ComSource source, int portNumber) {
    switch (source) {
    case ComSource::Environment:
        return "TRMX_COM" + std::to_string(portNumber);
    case ComSource::PortsFile:
        return "ports file";
    case ComSource::Default:
        break;
    }
    return "default";
}
