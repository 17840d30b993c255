// The recompiler objects: the outside face of the VU recompiler, one per
// vector unit. Only VU1's is driven in this system.
#pragma once

#include "VuJitState.h"

#include <cstdint>

class BaseVUmicroCPU {
public:
    explicit BaseVUmicroCPU(uint32_t index) : cpuIndex(index) {}
    virtual ~BaseVUmicroCPU() = default;
    BaseVUmicroCPU(const BaseVUmicroCPU&) = delete;
    BaseVUmicroCPU& operator=(const BaseVUmicroCPU&) = delete;

    virtual const char* getShortName() const = 0;
    virtual const char* getName() const = 0;
    virtual uint32_t queryZero() const { return 0; }
    virtual void shutdown() = 0;
    virtual void reset() = 0;
    // The same for both units: the unit's start address, and its cache emptied.
    void setStartPC(uint32_t address);
    // A start, not a continue: the next run opens with none of the pipeline
    // state the last one handed on.
    void beginProgram();
    virtual void execute(uint32_t budget) = 0;
    virtual void step() {}
    void clear(uint32_t address, uint32_t size);
    virtual void resumeXgkick(uint32_t budget) = 0;

    uint32_t cpuIndex;
    uint8_t unused = 0;
};

class recVuJit0 final : public BaseVUmicroCPU {
public:
    recVuJit0() : BaseVUmicroCPU(0) {}
    ~recVuJit0() override;
    const char* getShortName() const override { return "vuJit0"; }
    const char* getName() const override { return "vuJit0 Recompiler"; }
    void shutdown() override;
    void reset() override;
    void execute(uint32_t budget) override;
    void resumeXgkick(uint32_t) override {}
};

class recVuJit1 final : public BaseVUmicroCPU {
public:
    recVuJit1() : BaseVUmicroCPU(1) {}
    ~recVuJit1() override;
    const char* getShortName() const override { return "vuJit1"; }
    const char* getName() const override { return "vuJit1 Recompiler"; }
    void shutdown() override;
    void reset() override;
    void execute(uint32_t budget) override;
    void resumeXgkick(uint32_t budget) override;
};

extern recVuJit0 vuJitCpu0;
extern recVuJit1 vuJitCpu1;
