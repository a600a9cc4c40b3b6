#include "VantorelRecords.h"

#include "TextUtils.h"


void TFTPRec::Init()
{
    *this = TFTPRec();
}

bool TFTPRec::isSameValue(const TFTPRec &dest) const
{
    // Passwords are case-sensitive on every server: a password that changed
    // only in letter case is new access data and must be stored.
    return SameText(HostName, dest.HostName) && SameText(UserName, dest.UserName) &&
           Password == dest.Password && SameText(Port, dest.Port) &&
           SameText(Dir, dest.Dir) && SameDay(Gueltigkeit, dest.Gueltigkeit) &&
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
