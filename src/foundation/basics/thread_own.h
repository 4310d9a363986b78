#pragma once

// State of which every thread keeps its own: the scratch of a piece of work that runs on the caller's thread and
// is left for its next piece of work there, such as the text engine's current fonts and styles.
//
// Thread rule: each thread makes its own object on its first use and ends it when the thread ends; no other thread
// sees it. The main thread's objects end as the process exits, before the library's own unload runs; what the
// unload would empty is then gone already, so it asks with peek, which answers null there.

namespace kodb {

/// The thread's own T, made on its first use with T's default constructor. Tag tells apart two states of one type.
template <typename T, typename Tag = T>
class ThreadOwn
{
public:
    static T& get()
    {
        T* object = tObject;
        return object ? *object : make();
    }

    /// The thread's own T, or null when the thread has none (yet, or any more).
    static T* peek() { return tObject; }

private:
    struct Ender
    {
        ~Ender()
        {
            delete tObject;
            tObject = nullptr;
        }
    };

    static T& make()
    {
        // A use after the thread's end has begun (a static's destructor on the main thread) makes an object that
        // the ender, already gone, no longer frees: it lives as long as the process.
        tObject = new T;
        static thread_local Ender ender;
        (void)ender;
        return *tObject;
    }

    // Trivially destructible, so that it can still be read while the thread's other state ends.
    static inline thread_local T* tObject = nullptr;
};

} // namespace kodb
