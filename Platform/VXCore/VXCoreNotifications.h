#pragma once

#include <string>

// Names of the engine's notifications and their userInfo keys. Every notification is
// posted on the main thread with the processor, layer, effect, parameter or history
// manager as object.

// Processor (object: the processor).
extern const std::string kVXImageProcessorStateDidChange; // userInfo kVXChangeTypeStateInfoKey
extern const std::string kVXImageProcessorActiveLayerDidChange;
extern const std::string kVXImageProcessorEditedLayerDidChange;
extern const std::string kVXImageProcessorCropDescriptionWillChange;
extern const std::string kVXImageProcessorCropDescriptionDidChange;
extern const std::string kVXImageProcessorImageOrientationDidChange;
extern const std::string kVXImageProcessorImageDidLoad;
extern const std::string kVXImageProcessorLayersListDidChange;
extern const std::string kVXImageProcessorLayersArrangementDidChange;
extern const std::string kVXImageProcessorBottomLayersDidChange;
extern const std::string kVXImageProcessorMaskVisibilityDidChange;
extern const std::string kVXImageProcessorShowClippingDidChange;
extern const std::string kVXImageProcessorWillRestoreFromCropState;
extern const std::string kVXImageProcessorHardStateStartChangeNotification;
extern const std::string kVXImageProcessorHardStateFinishChangeNotification;
extern const std::string VXImageProcessorDidStartProcessingNotification;
extern const std::string VXImageProcessorDidEndProcessingNotification;

// Layers and filters (object: the layer or filter).
extern const std::string kVXImageLayerAmountDidChange;
extern const std::string kVXImageLayerBlendModeDidChange;
extern const std::string kVXImageLayerEnableStateDidChange;
extern const std::string kVXImageLayerPositionDidChange;
extern const std::string kVXLayerDidChangeNameNotification;
extern const std::string kVXLayerDidChangeScaleTextureNotification;
extern const std::string kVXLayerDidChangeTransformNotification;
extern const std::string kVXLayerMaskDidChangeNotification;
extern const std::string kVXLayerMaskDidInvert;
extern const std::string VXLayerDidChangeSublayersNotification;
extern const std::string VXEffectListDidChangeSublayersNotification;
extern const std::string VXLayerDidAddTextureNotification;
extern const std::string VXLayerDidDeleteTextureNotification;
extern const std::string VXLayerMaskDidChangeEnabledStateNotification;
extern const std::string VXLayerWorkspaceDidChangeNotification;

// Effects (object: the effect) and parameters (object: the parameter).
extern const std::string kVXEffectParameterDidChange; // userInfo kVXChangedParameterUserInfoKey
extern const std::string kVXEffectResetParams;
extern const std::string VXEffectParamDidChangeNotification;
extern const std::string VXEffectParamResetNotification;
extern const std::string VXEffectPramaDidChangeOptionalData;

// History (object: the history manager).
extern const std::string VXHistoryCurrentLevelDidChangeNotification;
extern const std::string VXHistoryLastSavedLevelDidChangeNotification;
// Object: the processor; userInfo kVXHistoryStateKey: {level, presetUUID, amount} with the
// active layer's preset identity and amount after the restore.
extern const std::string VXHistoryStateDidRestoreNotification;
// Object: a layer whose preset identity was cleared (its filters reset).
extern const std::string VXLayerPresetDidReset;

// userInfo keys and change types.
extern const std::string kVXChangeTypeStateInfoKey;  // what changed: one of the names above
extern const std::string kVXParameterStateInfoType;  // change type of a parameter value
extern const std::string kVXChangedParameterUserInfoKey;
extern const std::string kVXHistoryStateKey;
