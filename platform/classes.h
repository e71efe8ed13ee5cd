// TObject and TComponent: the bases of the program's components and the Sender of their events.
#pragma once

namespace win {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A component knows its owner and whether it is being destroyed; the owner
// destroys it (here: holds it and deletes it in its own destructor).
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner) : FOwner(AOwner) {}
    TComponent* Owner() const { return FOwner; }
    bool Destroying() const { return FDestroying; }

protected:
    // Called first thing by a derived destructor, as the class library's
    // BeforeDestruction would, so that handlers reached during the
    // destruction can tell.
    void MarkDestroying() { FDestroying = true; }

private:
    TComponent* FOwner;
    bool FDestroying = false;
};

} // namespace win
