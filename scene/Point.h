// `POINT`: a named point of a location that scripts and object groups look up by name.
#pragma once

#include "scene/BaseObject.h"

class POINT : public BASE_OBJECT {
public:
    POINT() { typeBits = kPoint; }
    const char* GetClassName() const override { return "POINT"; }
    const char* NamePrefix() const override { return "point_"; }
    const char* PropertyCallback() const override { return "C_DevPointProperties"; }

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<POINT>(); }
};
