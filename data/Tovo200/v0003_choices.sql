-- Named values of the parameters that Tovo200/v0003.sql adds or redescribes; written by
-- tools/gen_choices.py from the descriptions. Columns: MenuID, ParamID, Value, ENName, CNName.

INSERT INTO ChoiceTable VALUES
    (11, 9, 0, 'the drive is a Modbus slave', '变频器为Modbus从机'),
    (11, 9, 1, 'the drive is the master and sends to the other drives', '变频器为主机，向其他变频器发送数据');
INSERT INTO ChoiceTable VALUES
    (11, 10, 0, 'running frequency', '运行频率'),
    (11, 10, 1, 'set frequency', '设定频率'),
    (11, 10, 2, 'output torque', '输出转矩'),
    (11, 10, 3, 'torque setting', '转矩设定');
INSERT INTO ChoiceTable VALUES
    (12, 23, 0, 'off', '无效'),
    (12, 23, 1, 'the drive trips when the motor stays blocked at the current limit', '电机在限流状态下持续堵转时报故障');
