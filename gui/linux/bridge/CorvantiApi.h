#pragma once

#include "corvanti.h"

// Every entry point of the control library as one table of function pointers. The bridge makes
// all its library calls through a table, so that tests can put a scripted library in its place.
struct CorvantiApi
{
    void (*InitCorvantiLib)();
    void (*DeinitCorvantiLib)();

    int (*CV_ConnectDeviceAsync)(ID_VAR computer, ID_VAR device, ID_VAR parameters, int timeout);
    int (*CV_DisconnectDeviceAsync)(ID_VAR computer, ID_VAR device, int timeout);
    int (*CV_ChangeExistingConnectionParametersAsync)(ID_VAR computer, ID_VAR device, ID_VAR parameters, int timeout);
    int (*CV_ForgetConnectionAsync)(ID_VAR computer, ID_VAR device, int timeout);

    int (*CV_MakeInviteAsync)(ID_VAR computer, ID_VAR device, ID_VAR email, int timeout);
    int (*CV_DeleteInviteAsync)(ID_VAR invite, int timeout);
    int (*CV_AcceptInviteAsync)(ID_VAR invite, int timeout);

    int (*CV_SetDeviceDescriptionAsync)(ID_VAR computer, STR_VAR device, STR_VAR text, int timeout);
    int (*CV_LockDeviceAsync)(ID_VAR computer, STR_VAR device, CV_BOOL lock, int timeout);
    int (*CV_SetComportNameAsync)(ID_VAR computer, STR_VAR device, STR_VAR name, int timeout);

    int (*CV_SetComputerNameAsync)(ID_VAR computer, STR_VAR name, int timeout);
    int (*CV_LogoutComputerAsync)(ID_VAR computer, int timeout);
    int (*CV_LoginComputerAsync)(STR_VAR email, STR_VAR password, int timeout);
    int (*CV_ResetAllComputersAsync)(STR_VAR email, STR_VAR password, int timeout);

    int (*CV_SetProxySettingsAsync)(ID_VAR settings, int timeout);
    int (*CV_GetProxySettings)(const char** settings, int timeout);

    int (*CV_SetDefaultConnectParameters)(ID_VAR parameters);
    int (*CV_GetDefaultConnectParameters)(const char** parameters);

    int (*CV_SetEventCallback)(CV_EVENT_CALLBACK callback);
    int (*CV_EnableEventsQueue)(CV_BOOL enable);
    int (*CV_GetEvents)(int max, const char** events);
};

// The table of the real control library.
const CorvantiApi& corvantiLibraryApi();
