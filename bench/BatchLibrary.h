#pragma once

#include "bridge/CorvantiApi.h"

#include <cstring>
#include <string>

// A library whose every pull hands out the same batch text: the bridge walks it on its queue and
// hands it to the main thread as the application's does.
struct BatchLibrary
{
    static inline std::string batch;
    static inline CV_EVENT_CALLBACK callback = nullptr;

    static int SetEventCallback(CV_EVENT_CALLBACK c)
    {
        callback = c;
        return 1;
    }
    static int EnableEventsQueue(CV_BOOL) { return 1; }
    static int GetEvents(int, const char** out)
    {
        *out = strdup(batch.c_str());
        return 1;
    }
    static void Deinit() {}

    static CorvantiApi api()
    {
        CorvantiApi table = corvantiLibraryApi();
        table.DeinitCorvantiLib = &Deinit;
        table.CV_SetEventCallback = &SetEventCallback;
        table.CV_EnableEventsQueue = &EnableEventsQueue;
        table.CV_GetEvents = &GetEvents;
        return table;
    }
};
