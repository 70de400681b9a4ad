-- Named values of the parameters that Tovo300/v0001.sql adds or redescribes; written by
-- tools/gen_choices.py from the descriptions. Columns: MenuID, ParamID, Value, ENName, CNName.

INSERT INTO ChoiceTable VALUES
    (14, 0, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (14, 1, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (14, 2, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (14, 3, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (14, 4, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (17, 0, 0, 'speed control', '速度控制'),
    (17, 0, 1, 'torque control', '转矩控制');
INSERT INTO ChoiceTable VALUES
    (17, 1, 0, 'digital setting (FH.02)', '数字设定（FH.02）'),
    (17, 1, 1, 'AI1', 'AI1'),
    (17, 1, 2, 'AI2', 'AI2'),
    (17, 1, 3, 'pulse input', '脉冲输入'),
    (17, 1, 4, 'communication', '通讯给定'),
    (17, 1, 5, 'larger of AI1 and AI2', 'MAX(AI1,AI2)');
