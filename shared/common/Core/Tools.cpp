#include "Core/Tools.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <pthread.h>

#include <chrono>
#include <cstring>

namespace corvanti { namespace Core { namespace Tools {

namespace {
thread_local char tls_thread_name[128];
}

void SetThreadName(const char* name)
{
    std::memset(tls_thread_name, 0, sizeof(tls_thread_name));
    if (name)
        std::strncpy(tls_thread_name, name, sizeof(tls_thread_name) - 1);
    // The kernel's name (in ps, top, /proc and debuggers) keeps the first 15 characters,
    // enough for the name's kind ("wl:", "ka:", "recv:", "send:", ...) to tell the threads apart.
    char kernelName[16] = {0};
    std::memcpy(kernelName, tls_thread_name, sizeof(kernelName) - 1);
    pthread_setname_np(pthread_self(), kernelName);
}

const char* GetThreadName()
{
    // A thread that never named itself shows the kernel's name for it (the process name
    // for the main thread); it stays the thread's name from then on.
    if (tls_thread_name[0] == 0)
        pthread_getname_np(pthread_self(), tls_thread_name, sizeof(tls_thread_name));
    return tls_thread_name;
}

int64_t Time()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t MonotonicTime()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace Base64 {

bool Encode(const std::vector<uint8_t>& in, std::string& out)
{
    if (in.empty())
        return false;
    BIO* base64 = BIO_new(BIO_f_base64());
    BIO* sink = BIO_new(BIO_s_mem());
    if (!base64 || !sink) {
        BIO_free(base64);
        BIO_free(sink);
        return false;
    }
    BIO* chain = BIO_push(base64, sink);
    BIO_set_flags(chain, BIO_FLAGS_BASE64_NO_NL);
    bool ok = BIO_write(chain, in.data(), static_cast<int>(in.size())) == static_cast<int>(in.size())
              && BIO_flush(chain) == 1;
    if (ok) {
        BUF_MEM* memory = nullptr;
        BIO_get_mem_ptr(sink, &memory);
        out.assign(memory->data, memory->length);
    }
    BIO_free_all(chain);
    return ok;
}

}

namespace Compat {

std::string strerror(int errnum)
{
    char buffer[256] = {0};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errnum, buffer, sizeof(buffer));
    return text ? std::string(text) : std::string();
}

}

} } }
