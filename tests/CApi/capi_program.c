/* A program written in C against the public header alone, as an application would use the
 * library.
 *
 *   capi_program offline          calls before InitCorvantiLib and after DeinitCorvantiLib,
 *                                 Init/Deinit/Init; needs no peer
 *   capi_program online EMAIL PW  the whole road against the local service and web service
 *                                 named by the global settings: login, computers, devices,
 *                                 invites, names, proxy and default settings, events
 *
 * Every pulled event batch is printed as a line "EVENTS <json>", every failed check to stderr;
 * the exit status is 0 when every check held.
 */
#include "corvanti.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Guards g_events and g_length: on_events appends on the library's thread while the main thread
   searches. */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
/* Signalled after each pulled batch, so that wait_for_event searches the buffer again. */
static pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
static char* g_events = NULL; /* every pulled batch, one after the other */
/* Bytes in g_events without the closing zero. The next batch is copied over that zero, so the
   buffer stays one string. */
static size_t g_length = 0;
/* Changed by the main thread only, since on_events makes no checks; that is why it needs no lock. */
static int g_failures = 0;

/* A failed check is counted and the program goes on, so one run shows every failure. The do/while
   makes the macro one statement, usable under an if without braces. */
#define CHECK(condition)                                                                         \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);        \
            ++g_failures;                                                                        \
        }                                                                                        \
    } while (0)

/* The event callback: pulls every waiting event on the library's thread. */
static void on_events(void)
{
    const char* text = NULL;
    if (CV_GetEvents(-1, &text) != 1 || text == NULL)
        return;
    size_t size = strlen(text);
    pthread_mutex_lock(&g_lock);
    /* The result goes into its own pointer because a failed realloc leaves the old block valid;
       that batch is then printed but cannot be found by a search. With 10 bytes held and a batch
       of 5, 16 are asked for and g_length becomes 15. */
    char* grown = realloc(g_events, g_length + size + 1);
    if (grown != NULL) {
        memcpy(grown + g_length, text, size + 1);
        g_events = grown;
        g_length += size;
    }
    /* No newline is added, so the text has to bring its own for the next output to start a new
       line. Printing under the lock keeps the batches in the order of the buffer. */
    printf("EVENTS %s", text);
    fflush(stdout);
    /* Sent with the lock held, after the append: a waiter has either searched the new text or is
       already asleep and gets woken. */
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
    /* The pulled text belongs to the caller, who releases it with free. */
    free((void*)text);
}

/* Finds, among the pulled events, one event object containing every part; under g_lock.
 * Events are the objects one level inside each batch's array. */
static int find_event_locked(const char* first, const char* second)
{
    /* Falls back to 0 at the end of each batch, so batches lying side by side, as in [..][..], are
       read in one pass. */
    int depth = 0;
    /* Brackets inside a string, such as a device name, must not change the depth. */
    int in_string = 0;
    size_t start = 0;
    for (size_t at = 0; at < g_length; ++at) {
        char c = g_events[at];
        if (in_string) {
            /* Skips the escaped character, so that \" does not end the string. */
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = 0;
            continue;
        }
        if (c == '"') {
            in_string = 1;
        } else if (c == '[' || c == '{') {
            /* Depth 1 is inside the batch's array. In [{"a":{"b":1}}] the event starts at index 1,
               the inner brace at depth 2 is passed over, and the brace at index 13 brings the
               depth back to 1: an event of 13 bytes. */
            if (c == '{' && depth == 1)
                start = at;
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
            if (c == '}' && depth == 1) {
                size_t size = at + 1 - start;
                /* Each event is searched in its own copy. A search of the whole buffer could find
                   the first part in one event and the second in another. */
                char* event = malloc(size + 1);
                if (event == NULL)
                    return 0;
                memcpy(event, g_events + start, size);
                event[size] = '\0';
                int found = strstr(event, first) != NULL && (second == NULL || strstr(event, second) != NULL);
                free(event);
                if (found)
                    return 1;
            }
        }
    }
    return 0;
}

/* Returns 1 as soon as an event holds both parts, 0 after the given seconds. Events pulled before
   the call count too, because the whole buffer is searched first. The deadline is a fixed moment,
   so wake-ups by other events do not lengthen the wait. */
static int wait_for_event(const char* first, const char* second, int seconds)
{
    struct timespec deadline;
    /* The real-time clock is the one pthread_cond_timedwait uses for a condition with default
       attributes. */
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    pthread_mutex_lock(&g_lock);
    int found = find_event_locked(first, second);
    while (!found) {
        /* The wait releases g_lock, which lets on_events append. The search after the time-out
           catches a batch that came in at the last moment. */
        if (pthread_cond_timedwait(&g_changed, &g_lock, &deadline) == ETIMEDOUT) {
            found = find_event_locked(first, second);
            break;
        }
        found = find_event_locked(first, second);
    }
    pthread_mutex_unlock(&g_lock);
    if (!found)
        fprintf(stderr, "no event with %s %s\n", first, second ? second : "");
    return found;
}

/* Waits for the command's "command_result" and checks that it finished with "OK". */
static void expect_ok(const char* what, int id)
{
    /* An id of 0 is a refusal: no result would ever come, so waiting the 60 seconds is pointless. */
    if (id <= 0) {
        fprintf(stderr, "%s was not started\n", what);
        ++g_failures;
        return;
    }
    char key[64];
    /* The comma ends the number: the key for command 1 does not match "id_cmd":12. */
    snprintf(key, sizeof(key), "\"id_cmd\":%d,", id);
    if (!wait_for_event(key, "\"status\":\"finished\"", 60)) {
        fprintf(stderr, "%s (command %d) did not finish\n", what, id);
        ++g_failures;
        return;
    }
    pthread_mutex_lock(&g_lock);
    /* No second wait is needed, as the finished event is already in the buffer. */
    int ok = find_event_locked(key, "\"error\":\"OK\"");
    pthread_mutex_unlock(&g_lock);
    if (!ok) {
        fprintf(stderr, "%s (command %d) did not end with OK\n", what, id);
        ++g_failures;
    }
    printf("RESULT %s %d\n", what, id);
    fflush(stdout);
}

/* Every function of the interface gives 0 and does nothing. */
static void expect_all_refused(void)
{
    const char* text = NULL;
    CHECK(CV_ConnectDeviceAsync("c", "d", "", -1) == 0);
    CHECK(CV_DisconnectDeviceAsync("c", "d", -1) == 0);
    CHECK(CV_ChangeExistingConnectionParametersAsync("c", "d", "{}", -1) == 0);
    CHECK(CV_ForgetConnectionAsync("c", "d", -1) == 0);
    CHECK(CV_MakeInviteAsync("local", "d", "a@b.c", -1) == 0);
    CHECK(CV_DeleteInviteAsync("i", -1) == 0);
    CHECK(CV_AcceptInviteAsync("i", -1) == 0);
    CHECK(CV_SetDeviceDescriptionAsync("local", "d", "t", -1) == 0);
    CHECK(CV_LockDeviceAsync("local", "d", 1, -1) == 0);
    CHECK(CV_SetComportNameAsync("c", "d", "n", -1) == 0);
    CHECK(CV_SetComputerNameAsync("c", "n", -1) == 0);
    CHECK(CV_LogoutComputerAsync("c", -1) == 0);
    CHECK(CV_LoginComputerAsync("a@b.c", "pw", -1) == 0);
    CHECK(CV_ResetAllComputersAsync("a@b.c", "pw", -1) == 0);
    CHECK(CV_SetProxySettingsAsync("{}", -1) == 0);
    CHECK(CV_GetProxySettings(&text, 100) == 0);
    CHECK(CV_SetDefaultConnectParameters("{}") == 0);
    CHECK(CV_GetDefaultConnectParameters(&text) == 0);
    CHECK(CV_SetEventCallback(on_events) == 0);
    CHECK(CV_EnableEventsQueue(1) == 0);
    CHECK(CV_GetEvents(-1, &text) == 0);
    /* Refused getters must also leave the caller's pointer as it was. */
    CHECK(text == NULL);
}

/* Failures are only counted in g_failures, so the 0 returned here does not mean that the checks
   held; main looks at both. */
static int offline(void)
{
    expect_all_refused();
    InitCorvantiLib();
    DeinitCorvantiLib();
    expect_all_refused();
    InitCorvantiLib();
    DeinitCorvantiLib();
    /* A second Deinit without an Init between must do no harm. */
    DeinitCorvantiLib();
    expect_all_refused();
    return 0;
}

/* The steps build on each other: the login request comes first, then the login, then the commands
   on the other computer's device. Failed steps are counted and passed over; only a missing login
   request ends the run early. */
static int online(const char* email, const char* password)
{
    const char* text = NULL;
    expect_all_refused();

    InitCorvantiLib();
    CHECK(CV_SetEventCallback(on_events) == 1);
    CHECK(CV_EnableEventsQueue(1) == 1);

    /* The local service asks for a login. */
    if (!wait_for_event("\"event\":\"login_required\"", NULL, 60)) {
        /* The missing request is not added to g_failures, so the exit status reports it through
           the 1 returned here. */
        DeinitCorvantiLib();
        return 1;
    }
    expect_ok("login", CV_LoginComputerAsync(email, password, -1));

    /* The other computer and its device with our connection. */
    CHECK(wait_for_event("\"event\":\"computer_changed\"", "\"cid-1\"", 30));

    expect_ok("connect", CV_ConnectDeviceAsync("node-remote", "dev-1", "{\"compress\":\"bestsize\"}", -1));
    /* An empty string is accepted and means the default parameters, unlike the "[]", "5" and "{"
       refused below. */
    expect_ok("connect with defaults", CV_ConnectDeviceAsync("node-remote", "dev-1", "", -1));
    expect_ok("change parameters",
              CV_ChangeExistingConnectionParametersAsync("node-remote", "dev-1", "{\"compress\":\"no\"}", -1));
    expect_ok("disconnect", CV_DisconnectDeviceAsync("node-remote", "dev-1", -1));
    expect_ok("forget", CV_ForgetConnectionAsync("node-remote", "dev-1", -1));
    expect_ok("invite", CV_MakeInviteAsync("local", "dev-local", "friend@example.com", -1));
    expect_ok("delete invite", CV_DeleteInviteAsync("inv-1", -1));
    expect_ok("accept invite", CV_AcceptInviteAsync("inv-2", -1));
    expect_ok("describe", CV_SetDeviceDescriptionAsync("local", "dev-local", "backup disk", -1));
    expect_ok("lock", CV_LockDeviceAsync("local", "dev-local", 1, -1));
    /* The node id has to work for this computer as well as "local" does. */
    expect_ok("unlock", CV_LockDeviceAsync("node-local", "dev-local", 0, -1));
    expect_ok("com port name", CV_SetComportNameAsync("node-remote", "COM/1", "ttyCV0", -1));
    expect_ok("computer name", CV_SetComputerNameAsync("local", "my box", -1));
    expect_ok("proxy", CV_SetProxySettingsAsync("{\"proxy_settings\":{\"enabled\":\"true\",\"proxy_type\":\"socks5\","
                                                "\"proxy_host\":\"proxy.example.com\",\"proxy_port\":\"1080\"},"
                                                "\"proxy_auth\":{\"enabled\":\"true\",\"proxy_user\":\"u\","
                                                "\"proxy_passwd\":\"proxy-pw\"}}",
                                                -1));

    text = NULL;
    CHECK(CV_GetProxySettings(&text, 5000) == 1);
    CHECK(text != NULL && strstr(text, "proxy.example.com") != NULL);
    if (text != NULL)
        printf("PROXY %s", text);
    /* Freeing NULL does nothing, so this also holds when the getter failed. */
    free((void*)text);

    CHECK(CV_SetDefaultConnectParameters("{\"compress\":\"bestsize\",\"reconnect\":\"false\"}") == 1);
    text = NULL;
    CHECK(CV_GetDefaultConnectParameters(&text) == 1);
    CHECK(text != NULL && strstr(text, "bestsize") != NULL);
    free((void*)text);

    expect_ok("reset all computers", CV_ResetAllComputersAsync(email, password, -1));
    expect_ok("logout", CV_LogoutComputerAsync("node-remote", -1));

    /* Refusals: null strings, JSON that is not an object, limits, the local rules. */
    CHECK(CV_ConnectDeviceAsync(NULL, "dev-1", "", -1) == 0);
    CHECK(CV_ConnectDeviceAsync("node-remote", "dev-1", "[]", -1) == 0);
    CHECK(CV_ConnectDeviceAsync("node-remote", "dev-1", "5", -1) == 0);
    CHECK(CV_ConnectDeviceAsync("node-remote", "dev-1", "{", -1) == 0);
    CHECK(CV_SetProxySettingsAsync("", -1) == 0);
    CHECK(CV_SetProxySettingsAsync("[1]", -1) == 0);
    CHECK(CV_SetDefaultConnectParameters("\"x\"") == 0);
    CHECK(CV_LoginComputerAsync(email, NULL, -1) == 0);
    /* The reverse of the calls above: a com port name is refused for this computer, a lock for the
       other one. */
    CHECK(CV_SetComportNameAsync("local", "COM/1", "ttyCV0", -1) == 0);
    CHECK(CV_LockDeviceAsync("node-remote", "dev-1", 1, -1) == 0);
    CHECK(CV_GetProxySettings(NULL, 100) == 0);
    CHECK(CV_GetDefaultConnectParameters(NULL) == 0);

    DeinitCorvantiLib();
    expect_all_refused();

    /* A second life in the same process. */
    InitCorvantiLib();
    /* No callback is set this time, so nothing is pulled in this second life. */
    CHECK(CV_EnableEventsQueue(1) == 1);
    text = NULL;
    CHECK(CV_GetDefaultConnectParameters(&text) == 1);
    /* The defaults set in the first life must outlast DeinitCorvantiLib. */
    CHECK(text != NULL && strstr(text, "bestsize") != NULL);
    free((void*)text);
    DeinitCorvantiLib();
    expect_all_refused();

    pthread_mutex_lock(&g_lock);
    /* Freed only after the last Deinit; pointer and length are cleared together so that they still
       agree. */
    free(g_events);
    g_events = NULL;
    g_length = 0;
    pthread_mutex_unlock(&g_lock);
    return 0;
}

int main(int argc, char** argv)
{
    int result = 1;
    if (argc == 2 && strcmp(argv[1], "offline") == 0)
        result = offline();
    else if (argc == 4 && strcmp(argv[1], "online") == 0)
        result = online(argv[2], argv[3]);
    else
        fprintf(stderr, "usage: %s offline | online EMAIL PASSWORD\n", argv[0]);
    /* Printed on every path, even after a usage error; there it shows 0 and only the exit status
       tells of the failure. */
    printf("DONE %d\n", g_failures);
    return result != 0 || g_failures != 0 ? 1 : 0;
}
