// The exceptions the crawl reports as status text: each carries an error number and, when it
// has one, a message of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pernoly {

class CPlatformException : public std::runtime_error {
public:
    CPlatformException(uint32_t code, std::string message)
        : std::runtime_error(message), m_code(code), m_message(std::move(message)) {}
    uint32_t GetErrorCode() const { return m_code; }
    // The exception's own message; may be empty.
    const std::string& GetErrorMessage() const { return m_message; }

private:
    uint32_t m_code;
    std::string m_message;
};

// An error of the internet layer; the code is one of the 12xxx internet error numbers.
class CInternetException : public CPlatformException {
public:
    explicit CInternetException(uint32_t code, std::string message = {})
        : CPlatformException(code, std::move(message)) {}
};

// A file error; the code is the OS error (errno) and the message its system text.
class CFileException : public CPlatformException {
public:
    explicit CFileException(int osError);
    CFileException(int osError, std::string message) : CPlatformException(static_cast<uint32_t>(osError), std::move(message)) {}
};

}  // namespace pernoly
