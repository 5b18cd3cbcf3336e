#pragma once
#include <cstdint>

/// Shared ownership by explicit count: an object starts with one reference;
/// remember() adds one, forget() drops one and deletes the object at zero.
class CReferenceCounter {
public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;
    virtual ~CReferenceCounter() = default;

    virtual void remember() { ++nbReference_; }
    virtual void forget() {
        if (--nbReference_ <= 0) delete this;
    }
    int32_t getNbReference() const { return nbReference_; }

private:
    int32_t nbReference_ = 1;
};
