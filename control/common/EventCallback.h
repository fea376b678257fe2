#pragma once

// The application's event callback: a C function without arguments or result, called on the
// control library's work loop when events wait to be pulled.
extern "C" {
typedef void (*CV_EVENT_CALLBACK)(void);
}
