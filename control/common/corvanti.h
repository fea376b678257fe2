/* The C interface of the Corvanti control library.
 *
 * Strings in and out are NUL-terminated 8-bit strings (UTF-8 for user text); structured values
 * cross as JSON text. Every string handed out through a "const char**" is allocated with the C
 * allocator and owned by the caller, who releases it with free(). A null string argument is
 * refused (result 0).
 *
 * Every function returns an int. The asynchronous functions (suffix Async) return the id of
 * the started command, above 0, whose outcome arrives later as one "command_result" event, or
 * 0 when nothing was started; their last argument is a time-out in ms (negative: the request's
 * default, 0: none). The others return 1 for success and 0 for failure.
 *
 * Before InitCorvantiLib and after DeinitCorvantiLib every CV_ function returns 0. The first
 * CV_ call after InitCorvantiLib starts the library on the calling thread. Calls are made from
 * one thread; CV_GetEvents may also be called from within the event callback, which runs on
 * the library's own thread. DeinitCorvantiLib must not be called from within the callback.
 */
#ifndef CORVANTI_H
#define CORVANTI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Identifiers and JSON texts. */
typedef const char* ID_VAR;
/* User text: names, descriptions, e-mail addresses, passwords. */
typedef const char* STR_VAR;
/* Non-zero means true. */
typedef int32_t CV_BOOL;
/* Called on the library's thread when events wait to be pulled. */
typedef void (*CV_EVENT_CALLBACK)(void);

void InitCorvantiLib(void);
void DeinitCorvantiLib(void);

/* Devices of other computers. An empty parameters text means the defaults. */
int CV_ConnectDeviceAsync(ID_VAR computer, ID_VAR device, ID_VAR parameters, int timeout);
int CV_DisconnectDeviceAsync(ID_VAR computer, ID_VAR device, int timeout);
int CV_ChangeExistingConnectionParametersAsync(ID_VAR computer, ID_VAR device, ID_VAR parameters, int timeout);
int CV_ForgetConnectionAsync(ID_VAR computer, ID_VAR device, int timeout);

/* Invites. */
int CV_MakeInviteAsync(ID_VAR computer, ID_VAR device, ID_VAR email, int timeout);
int CV_DeleteInviteAsync(ID_VAR invite, int timeout);
int CV_AcceptInviteAsync(ID_VAR invite, int timeout);

/* Devices of this computer ("local" or its node id). */
int CV_SetDeviceDescriptionAsync(ID_VAR computer, STR_VAR device, STR_VAR text, int timeout);
int CV_LockDeviceAsync(ID_VAR computer, STR_VAR device, CV_BOOL lock, int timeout);
/* A virtual COM port of another computer's device. */
int CV_SetComportNameAsync(ID_VAR computer, STR_VAR device, STR_VAR name, int timeout);

/* Computers and the account. */
int CV_SetComputerNameAsync(ID_VAR computer, STR_VAR name, int timeout);
int CV_LogoutComputerAsync(ID_VAR computer, int timeout);
int CV_LoginComputerAsync(STR_VAR email, STR_VAR password, int timeout);
int CV_ResetAllComputersAsync(STR_VAR email, STR_VAR password, int timeout);

/* Proxy settings of the local service. */
int CV_SetProxySettingsAsync(ID_VAR settings, int timeout);
int CV_GetProxySettings(const char** settings, int timeout);

/* Default connection parameters. */
int CV_SetDefaultConnectParameters(ID_VAR parameters);
int CV_GetDefaultConnectParameters(const char** parameters);

/* Events: a JSON array of up to max waiting events (all when max is negative). */
int CV_SetEventCallback(CV_EVENT_CALLBACK callback);
int CV_EnableEventsQueue(CV_BOOL enable);
int CV_GetEvents(int max, const char** events);

#ifdef __cplusplus
}
#endif

#endif
