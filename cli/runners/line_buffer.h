#pragma once
// A stream buffer that hands on whole lines: a unit that runs among others
// writes its standard streams into one, and the run says each line where
// it belongs.
#include <functional>
#include <streambuf>
#include <string>

// An output stream whose whole lines go to `take`.
class LineBuffer final : public std::streambuf {
public:
    explicit LineBuffer(std::function<void(std::string)> take) : m_take(std::move(take)) {}
    ~LineBuffer() override {
        if (!m_pending.empty()) m_take(std::move(m_pending));
    }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        if (c == '\n') {
            m_take(std::move(m_pending));
            m_pending.clear();
        } else {
            m_pending.push_back(static_cast<char>(c));
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
        return n;
    }

private:
    std::function<void(std::string)> m_take;
    std::string m_pending;
};
