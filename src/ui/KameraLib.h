// The camera permission question before the scanner page opens. This
// platform asks the user nothing: the permission counts as granted at once.
#pragma once

#include <functional>

class TCameraPermissionHandler {
  public:
    using TPermissionProc = std::function<void()>;

    TCameraPermissionHandler(TPermissionProc onSuccess, TPermissionProc onDenied);

    // Reports the answer through onSuccess or onDenied.
    void hasCameraPermission();

  private:
    void PermissionResult(bool granted);

    TPermissionProc fOnSuccess;
    TPermissionProc fOnDenied;
};
