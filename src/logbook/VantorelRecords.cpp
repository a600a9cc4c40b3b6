#include "VantorelRecords.h"

namespace {

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// Equal when the texts differ at most in the case of the letters a to z;
// every other character is compared by its code.
bool SameTextAscii(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

void TFTPRec::Init()
{
    *this = TFTPRec();
}

bool TFTPRec::isSameValue(const TFTPRec &dest) const
{
    // Passwords are case-sensitive on every server: a password that changed
    // only in letter case is new access data and must be stored.
    return SameTextAscii(HostName, dest.HostName) && SameTextAscii(UserName, dest.UserName) &&
           Password == dest.Password && SameTextAscii(Port, dest.Port) &&
           SameTextAscii(Dir, dest.Dir) && SameDay(Gueltigkeit, dest.Gueltigkeit) &&
           UseFTPS == dest.UseFTPS && OrtId == dest.OrtId;
}

bool TFTPRec::istGastZugang() const
{
    return DateOf(Gueltigkeit) != 0 && SameDay(Gueltigkeit, Date());
}

bool TFTPRec::isValid() const
{
    return !HostName.isEmpty() && !UserName.isEmpty() && !Password.isEmpty() && !Port.isEmpty();
}
