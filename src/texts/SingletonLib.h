// One instance per class, created on first use and owned by a register that
// frees every instance when the program ends.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

// Common base so that the register can own instances of any singleton class.
class TSingletonObject {
public:
    virtual ~TSingletonObject() = default;
};

class TSingletonRegister;

template <class T>
class TSingletonClass : public TSingletonObject {
public:
    // T's instance, created (through T::CreateInstance) and registered on
    // the first call. Main thread only.
    static T &Current();

protected:
    TSingletonClass() = default;
    // A freed instance leaves no dangling slot behind.
    ~TSingletonClass() override
    {
        if (fInstance == this)
            fInstance = nullptr;
    }

private:
    static inline TSingletonClass<T> *fInstance = nullptr;
};

class TSingletonRegister : public TSingletonClass<TSingletonRegister> {
public:
    ~TSingletonRegister() override;

    static std::unique_ptr<TSingletonRegister> CreateInstance();
    // Takes ownership of the object, unless it is the register itself.
    void RegisterSingleton(TSingletonObject *object);
    const std::vector<std::unique_ptr<TSingletonObject>> &RegisterList() const
    {
        return FRegisterList;
    }

    // Frees the register and every registered instance (program end).
    static void FreeAll();

private:
    TSingletonRegister() = default;
    friend class TSingletonClass<TSingletonRegister>;
    std::vector<std::unique_ptr<TSingletonObject>> FRegisterList;
};

namespace SingletonDetail {
// Keeps the register itself alive until FreeAll or program end.
void AdoptRegister(std::unique_ptr<TSingletonRegister> reg);
} // namespace SingletonDetail

template <class T>
T &TSingletonClass<T>::Current()
{
    if (fInstance)
        return static_cast<T &>(*fInstance);
    std::unique_ptr<T> created = T::CreateInstance();
    T &instance = *created;
    fInstance = created.get();
    if constexpr (std::is_same_v<T, TSingletonRegister>) {
        SingletonDetail::AdoptRegister(std::move(created));
    } else {
        TSingletonRegister::Current().RegisterSingleton(created.release());
    }
    return instance;
}
