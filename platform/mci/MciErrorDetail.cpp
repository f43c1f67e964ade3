/*
 * Keeps one code and cause per thread; setting replaces both, and a lookup returns the cause only
 * for the same nonzero code.
 */
#include "platform/mci/MciErrorDetail.h"

namespace {

struct Detail {
    MCIERROR code = 0;
    std::string text;
};

thread_local Detail t_detail;

}   // namespace

void SetMciErrorDetail(MCIERROR code, const std::string& detail)
{
    t_detail.code = code;
    t_detail.text = detail;
}

void ClearMciErrorDetail()
{
    t_detail.code = 0;
    t_detail.text.clear();
}

std::string MciErrorDetail(MCIERROR code) { return code != 0 && t_detail.code == code ? t_detail.text : std::string(); }
