#include "SingletonLib.h"

#include <typeinfo>

namespace {

std::unique_ptr<TSingletonRegister> &RegisterOwner()
{
    // Freed at program end, and with it every registered instance.
    static std::unique_ptr<TSingletonRegister> owner;
    return owner;
}

} // namespace

void SingletonDetail::AdoptRegister(std::unique_ptr<TSingletonRegister> reg)
{
    RegisterOwner() = std::move(reg);
}

std::unique_ptr<TSingletonRegister> TSingletonRegister::CreateInstance()
{
    return std::unique_ptr<TSingletonRegister>(new TSingletonRegister());
}

TSingletonRegister::~TSingletonRegister()
{
    // Later instances may depend on earlier ones: free in reverse order.
    while (!FRegisterList.empty())
        FRegisterList.pop_back();
}

void TSingletonRegister::RegisterSingleton(TSingletonObject *object)
{
    if (!object)
        return;
    if (typeid(*object) == typeid(TSingletonRegister))
        return; // the register is owned by its own slot, not by its list
    FRegisterList.emplace_back(object);
}

void TSingletonRegister::FreeAll() { RegisterOwner().reset(); }
