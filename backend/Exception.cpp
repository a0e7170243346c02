#include "backend/Exception.h"

#include "platform/Shell.h"

namespace pernoly {

CFileException::CFileException(int osError) : CFileException(osError, SystemErrorText(osError)) {}

}  // namespace pernoly
