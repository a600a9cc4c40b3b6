/*
 * Holds two callbacks and runs one of them for the permission answer, which here is always a
 * grant.
 */
#include "KameraLib.h"

#include <utility>

TCameraPermissionHandler::TCameraPermissionHandler(TPermissionProc onSuccess,
                                                   TPermissionProc onDenied)
    : fOnSuccess(std::move(onSuccess)), fOnDenied(std::move(onDenied))
{
}

void TCameraPermissionHandler::hasCameraPermission()
{
    // The grant is reported synchronously, so onSuccess runs before this returns.
    PermissionResult(true);
}

void TCameraPermissionHandler::PermissionResult(bool granted)
{
    const TPermissionProc &proc = granted ? fOnSuccess : fOnDenied;
    // An empty callback is skipped.
    if (proc)
        proc();
}
