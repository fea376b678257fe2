#include "Net/SocketBIO.h"

#include <openssl/bio.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <sys/socket.h>
#include <sys/types.h>

namespace corvanti { namespace Net {

namespace {

struct State
{
    int fd;
    int lastErrno;
    bool eof;
};

State* StateOf(BIO* bio)
{
    return static_cast<State*>(BIO_get_data(bio));
}

bool IsTransient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int Write(BIO* bio, const char* data, int length)
{
    State* state = StateOf(bio);
    BIO_clear_retry_flags(bio);
    state->lastErrno = 0;
    const ssize_t written = ::send(state->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (written < 0) {
        state->lastErrno = errno;
        if (IsTransient(state->lastErrno))
            BIO_set_retry_write(bio);
        return -1;
    }
    return static_cast<int>(written);
}

int Read(BIO* bio, char* data, int length)
{
    State* state = StateOf(bio);
    BIO_clear_retry_flags(bio);
    state->lastErrno = 0;
    const ssize_t got = ::recv(state->fd, data, static_cast<size_t>(length), 0);
    if (got < 0) {
        state->lastErrno = errno;
        if (IsTransient(state->lastErrno))
            BIO_set_retry_read(bio);
        return -1;
    }
    if (got == 0)
        state->eof = true;
    return static_cast<int>(got);
}

int Puts(BIO* bio, const char* text)
{
    size_t length = 0;
    while (text[length] && length < INT_MAX)
        ++length;
    return Write(bio, text, static_cast<int>(length));
}

long Control(BIO* bio, int command, long, void* pointer)
{
    State* state = StateOf(bio);
    switch (command) {
    case BIO_C_GET_FD:
        if (pointer)
            *static_cast<int*>(pointer) = state->fd;
        return state->fd;
    case BIO_CTRL_EOF:
        return state->eof ? 1 : 0;
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

int Destroy(BIO* bio)
{
    delete StateOf(bio);
    BIO_set_data(bio, nullptr);
    BIO_set_init(bio, 0);
    return 1;
}

BIO_METHOD* Method()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "corvanti socket");
        if (m) {
            BIO_meth_set_write(m, Write);
            BIO_meth_set_read(m, Read);
            BIO_meth_set_puts(m, Puts);
            BIO_meth_set_ctrl(m, Control);
            BIO_meth_set_destroy(m, Destroy);
        }
        return m;
    }();
    return method;
}

}

BIO* NewSocketBIO(int fd)
{
    BIO_METHOD* method = Method();
    if (!method)
        return nullptr;
    BIO* bio = BIO_new(method);
    if (!bio)
        return nullptr;
    BIO_set_data(bio, new State{fd, 0, false});
    BIO_set_init(bio, 1);
    return bio;
}

int SocketBIOErrno(BIO* bio)
{
    State* state = bio ? StateOf(bio) : nullptr;
    return state ? state->lastErrno : 0;
}

} }
