/*
 * Fills the function table with the control library's own entry points and hands out one shared,
 * constant instance of it, which CorvantiDll copies when it is built.
 */
#include "bridge/CorvantiApi.h"

const CorvantiApi& corvantiLibraryApi()
{
    // Filled by position: two swapped entries with the same signature, such as deleting and
    // accepting an invite, would still compile.
    static const CorvantiApi api = {
        &::InitCorvantiLib,
        &::DeinitCorvantiLib,
        &::CV_ConnectDeviceAsync,
        &::CV_DisconnectDeviceAsync,
        &::CV_ChangeExistingConnectionParametersAsync,
        &::CV_ForgetConnectionAsync,
        &::CV_MakeInviteAsync,
        &::CV_DeleteInviteAsync,
        &::CV_AcceptInviteAsync,
        &::CV_SetDeviceDescriptionAsync,
        &::CV_LockDeviceAsync,
        &::CV_SetComportNameAsync,
        &::CV_SetComputerNameAsync,
        &::CV_LogoutComputerAsync,
        &::CV_LoginComputerAsync,
        &::CV_ResetAllComputersAsync,
        &::CV_SetProxySettingsAsync,
        &::CV_GetProxySettings,
        &::CV_SetDefaultConnectParameters,
        &::CV_GetDefaultConnectParameters,
        &::CV_SetEventCallback,
        &::CV_EnableEventsQueue,
        &::CV_GetEvents,
    };
    return api;
}
