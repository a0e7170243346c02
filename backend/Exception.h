// The file exception the crawl reports as status text: the OS error and its system message.
// Internet failures come as CInternetException of the internet layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pernoly {

class CFileException : public std::runtime_error {
public:
    explicit CFileException(int osError);
    CFileException(int osError, std::string message)
        : std::runtime_error(message), m_osError(osError), m_message(std::move(message)) {}
    int GetOsError() const { return m_osError; }
    // The system's text for the error; may be empty.
    const std::string& GetErrorMessage() const { return m_message; }

private:
    int m_osError;
    std::string m_message;
};

}  // namespace pernoly
