-- The quest part of the demo: the elder's hunt and his two dialogs (data\quests\demo.questgen,
-- made by tools/questgen), the first with a reward, the second waiting for the demo location.
AddQuest("data\\quests\\demo\\hunt.qst")
AddDialogs("data\\dialogs\\demo\\*.dlg")
