#pragma once

#include "JSON/BaseConverter.h"

class ZborConverter : public BaseConverter
{
public:
    Json::Value parse(const char* data, size_t size) const override;

    // The one instance of the process, made on first use.
    static const ZborConverter& Instance();
};
