#pragma once
// Base of everything that lives in the player's scene (scene objects and components): an instance id that is never
// reused in a run, a name, and destruction that takes effect at the end of the frame. Ref<T> is the handle to hold
// across frames: it compares equal to none once its object has been destroyed.
// Main thread only.
#include <string>

namespace engine {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    int GetInstanceID() const { return instanceId_; }
    // True once Destroy was called, even before the end of the frame frees the object.
    bool IsMarkedForDestroy() const { return markedForDestroy_; }
    // Whether a store of assets keeps the object (a text asset or a texture loaded from a bundle, which the bundle's
    // bookkeeping marks so): Destroy refuses it, as it refuses a template's objects.
    bool keptAsAsset() const { return keptAsAsset_; }
    void MarkKeptAsAsset() { keptAsAsset_ = true; }

    // Marks the object; the player destroys it (and, for a scene object, its children and components) at the end of
    // the current frame.
    static void Destroy(Object* object);
    // Destroys the object now (a scene object with its children and components). For work that must not leave the
    // object for the rest of the frame; never call it on an object whose own callback is running.
    static void DestroyImmediate(Object* object);
    // Keeps a root scene object (the root of the object's tree) across scene loads.
    static void DontDestroyOnLoad(Object* object);

    // The live object with this id, or null once it was destroyed.
    static Object* FindById(int id);
    static bool IsAlive(int id) { return FindById(id) != nullptr; }

    std::string name;

protected:
    explicit Object(std::string objectName);

private:
    int instanceId_;
    bool markedForDestroy_ = false;
    bool keptAsAsset_ = false;
};

// A handle that checks liveness: get() is null after the object was destroyed, as the engine's
// "equal to no object" test.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : object_(object), id_(object ? object->GetInstanceID() : 0) {}

    T* get() const { return object_ && Object::IsAlive(id_) ? object_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    int id() const { return id_; }

    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

private:
    T* object_ = nullptr;
    int id_ = 0;
};

}  // namespace engine
