// The cause behind the last failed command on this thread, such as the
// system's reason a file cannot be read. mciGetErrorStringA adds it to the
// text of that command's code, so the user learns why and not only what.
// Each command sent forgets the cause of the one before.
#pragma once

#include <string>

#include "platform/mci/Mci.h"

// Any thread; per thread.
void SetMciErrorDetail(MCIERROR code, const std::string& detail);
void ClearMciErrorDetail();
// The detail for code, or "" when the last failure was another one.
std::string MciErrorDetail(MCIERROR code);
